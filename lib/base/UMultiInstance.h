#pragma once
// Server instances. Several servers may run side by side on one machine, each as
// an instance with its own id, configuration key, sub-folder, display name, ports
// and policies. A process is a single instance unless it was started with the
// switch "-instance" (or "--instance"; letter case ignored) and a valid id, the
// value following in the next argument or after ":" or "=". The switch is read
// once per process.
//
// An instance keeps its properties under "Software\Sentrova\Instances\<id>" in
// the machine root of the configuration store: one value per property, named as
// the property (strings as strings, integers and Booleans as integers).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/UFuncoes.h"
#include "lib/base/UObjectDictionary.h"
#include "lib/base/UQUID.h"

namespace sentrova::base {

// Names of the instance properties.
namespace instance_properties {
inline constexpr std::string_view kInstanceID = "Instance.ID";
inline constexpr std::string_view kInstanceName = "Instance.Name";
inline constexpr std::string_view kInstanceDescription = "Instance.Description";
inline constexpr std::string_view kPortsServer = "Settings.Ports.Server";
inline constexpr std::string_view kPortsServerSSL = "Settings.Ports.Server.SSL";
inline constexpr std::string_view kPortsAPI = "Settings.Ports.API";
inline constexpr std::string_view kPortsAPISSL = "Settings.Ports.API.SSL";
inline constexpr std::string_view kPortsWeb = "Settings.Ports.Web";
inline constexpr std::string_view kPortsWebSSL = "Settings.Ports.Web.SSL";
inline constexpr std::string_view kPortsRTSP = "Settings.Ports.RTSP";
inline constexpr std::string_view kPortsRTSPSSL = "Settings.Ports.RTSP.SSL";
inline constexpr std::string_view kPortsPoolUDPStart = "Settings.Ports.Pool.UDP.Start";
inline constexpr std::string_view kPortsPoolUDPEnd = "Settings.Ports.Pool.UDP.End";
inline constexpr std::string_view kPortsPoolTCPStart = "Settings.Ports.Pool.TCP.Start";
inline constexpr std::string_view kPortsPoolTCPEnd = "Settings.Ports.Pool.TCP.End";
inline constexpr std::string_view kServerPortLock = "Policies.Settings.Server.Port.Lock";
inline constexpr std::string_view kWebPortLock = "Policies.Settings.Web.Port.Lock";
inline constexpr std::string_view kRTSPPortLock = "Policies.Settings.RTSP.Port.Lock";
inline constexpr std::string_view kLogSystemDirLock = "Policies.Settings.Log.System.Dir.Lock";
inline constexpr std::string_view kProcessCPUAffinity = "Policies.Process.CPU.Affinity";
inline constexpr std::string_view kStorageNetworkMapLock = "Policies.Storage.NetworkMap.Lock";
inline constexpr std::string_view kStorageDiskLimitLock = "Policies.Storage.DiskLimit.Lock";
inline constexpr std::string_view kStorageDrives = "Policies.Storage.Drives";
inline constexpr std::string_view kUsersAdminLock = "Policies.Users.Admin.Lock";
}  // namespace instance_properties

// A named property; its kind is its class.
class TMultiInstancePropertyValue {
 public:
  explicit TMultiInstancePropertyValue(std::string name) : Name(std::move(name)) {}
  virtual ~TMultiInstancePropertyValue() = default;
  std::string Name;
};

template <class T>
class TMultiInstanceProperty : public TMultiInstancePropertyValue {
 public:
  TMultiInstanceProperty(std::string name, T value) : TMultiInstancePropertyValue(std::move(name)), Value(std::move(value)) {}
  T Value;
};

class TMultiInstancePropertyString : public TMultiInstanceProperty<std::string> {
 public:
  using TMultiInstanceProperty::TMultiInstanceProperty;
};
class TMultiInstancePropertyInteger : public TMultiInstanceProperty<std::int32_t> {
 public:
  using TMultiInstanceProperty::TMultiInstanceProperty;
};
class TMultiInstancePropertyBoolean : public TMultiInstanceProperty<bool> {
 public:
  using TMultiInstanceProperty::TMultiInstanceProperty;
};

using TMultiInstancePropertiesDic = TStringIndexedObjectOwnerDictionary<TMultiInstancePropertyValue>;

// A set of properties, one kind per name. Not locked: one thread at a time.
class TMultiInstanceProperties {
 public:
  TMultiInstanceProperties() = default;
  TMultiInstanceProperties(const TMultiInstanceProperties&) = delete;
  TMultiInstanceProperties& operator=(const TMultiInstanceProperties&) = delete;

  // Stores the value under name; a name that holds another kind gets a property
  // of the new kind in its place.
  void Add(std::string_view name, std::string value);
  void Add(std::string_view name, const char* value) { Add(name, std::string(value)); }
  void Add(std::string_view name, std::int32_t value);
  void Add(std::string_view name, bool value);
  // Copies name and value; the argument stays the caller's.
  void Add(const TMultiInstancePropertyValue& value);

  // The stored value when name holds that kind, else the default.
  std::string GetValue(std::string_view name, std::string_view defaultValue) const;
  std::string GetValue(std::string_view name, const char* defaultValue) const {
    return GetValue(name, std::string_view(defaultValue));
  }
  std::int32_t GetValue(std::string_view name, std::int32_t defaultValue) const;
  bool GetValue(std::string_view name, bool defaultValue) const;
  std::string GetStringValue(std::string_view name, std::string_view defaultValue = {}) const {
    return GetValue(name, defaultValue);
  }
  std::int32_t GetIntegerValue(std::string_view name, std::int32_t defaultValue = 0) const {
    return GetValue(name, defaultValue);
  }
  bool GetBooleanValue(std::string_view name, bool defaultValue = false) const { return GetValue(name, defaultValue); }

  void Clear() { items_.Clear(); }
  int Count() const { return items_.Count(); }
  const TMultiInstancePropertiesDic& Items() const { return items_; }

  // A parameter set with one String, Integer or Boolean parameter per property,
  // in the set's order.
  TBytes Serialize() const;
  // Adds every String, Integer and Boolean parameter of a parameter set (others
  // are skipped; nothing is cleared first). False, with nothing added, when the
  // bytes are not a parameter set.
  bool Deserialize(const TBytes& data);

 private:
  template <class P, class V>
  void Store(std::string_view name, V value);

  TMultiInstancePropertiesDic items_;
};

struct TInstanceStorageDrive {
  std::string Drive;  // one drive letter
  std::int64_t Limit = 0;

  static TInstanceStorageDrive Create(std::string_view drive, std::int64_t limit) {
    return TInstanceStorageDrive{std::string(drive), limit};
  }
  void Clear() {
    Drive.clear();
    Limit = 0;
  }
  friend bool operator==(const TInstanceStorageDrive&, const TInstanceStorageDrive&) = default;
};
using TInstanceStorageDriveArray = std::vector<TInstanceStorageDrive>;

// The drive policy text ("Policies.Storage.Drives") is a parameter string with
// "CO" (the count) and "REC1".."REC<count>", each a parameter string with "DRV"
// (the drive letter) and "LMT" (the limit, a 64-bit integer).
class TInstanceStorageDriveArrayHelper {
 public:
  // Replaces the array by the drives of a policy text; malformed entries are skipped.
  static void LoadFromText(TInstanceStorageDriveArray& drives, std::string_view text);
  // The first entry whose drive's first letter is drive's (letter case ignored); -1 when none.
  static int IndexOfDrive(const TInstanceStorageDriveArray& drives, std::string_view drive);
  static bool ContainsDrive(const TInstanceStorageDriveArray& drives, std::string_view drive) {
    return IndexOfDrive(drives, drive) >= 0;
  }
};

class TMultiInstancePropertiesUtils {
 public:
  // Clears properties and adds the defaults, in their fixed order.
  static void DefaultProperties(const TQUID& id, TMultiInstanceProperties& properties);
  // Opens the instance key (made when missing); when it cannot be opened the set
  // is left as it is, else the defaults are set and each one is replaced by the
  // stored value of the same name and kind.
  static void LoadProperties(const TQUID& id, TMultiInstanceProperties& properties);
  // Writes every property to the instance key; nothing when it cannot be opened.
  static void SaveProperties(const TQUID& id, const TMultiInstanceProperties& properties);
  // Deletes the instance key with all its content.
  static void DeleteProperties(const TQUID& id);
  // The key of an instance's properties.
  static std::string InstanceKey(const TQUID& id);

  static bool IsInstancePolicy(std::string_view propertyName);     // "Policies." (any case)
  static bool IsInstancePort(std::string_view propertyName);       // "Settings.Ports."
  static bool IsInstancePortRange(std::string_view propertyName);  // "Settings.Ports.Pool."
  // Gives the instance its own block of 1000 ports: the block starts at the
  // smallest multiple of 1000 not below lastPort (9000 when lastPort is not
  // above 0, and when the block would start at 64000 or above).
  static void MakePorts(std::int32_t lastPort, TMultiInstanceProperties& properties);
  static TQUID MakeID() { return TQUID::CreateNew(); }
};

class TMultiInstance {
 public:
  // The id of this process's instance; zero for a single instance.
  static TQUID InstanceID();
  static bool IsMultiInstance() { return !InstanceID().IsEmpty(); }
  static std::string InstanceIDStr();        // empty for a single instance
  static std::string InstanceSubDir();       // "Instance <id>", empty for a single instance
  static std::string InstanceDisplayName();  // "Sentrova Server - <Instance.Name>"
  static std::string InstanceDescription();
  // The process-wide properties (loaded for an instance; empty otherwise).
  static const TMultiInstanceProperties& Properties();

  // A single instance may use every folder. An instance may use an absolute
  // folder that, once made canonical, is the program's folder or lies below it,
  // or lies in a drive that the policy "Policies.Storage.Drives" lists (a drive
  // is the folder named by the library setting "storage_drive_<letter>").
  // Folders are compared by whole components, letter case kept.
  static bool CanAccessFolder(std::string_view folder);

  // The instance id an argument list asks for (the program name not included);
  // zero when there is no switch or its value is not a valid id.
  static TQUID ParseInstanceSwitch(const std::vector<std::string>& arguments);
  // Tests: evaluates the given arguments as if the process had been started
  // with them (the id and, for an instance, its properties).
  static void ReadArgumentsForTesting(const std::vector<std::string>& arguments);
};

}  // namespace sentrova::base
