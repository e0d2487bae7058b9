/*
 * Implements the typed instance properties, the drive policy parser, loading and saving of
 * properties in the configuration store, and the per-process instance state. A property set owns
 * one polymorphic item per name. VisitProperty uses dynamic_cast to find each item's kind, and the
 * overloaded ReadAs, WriteAs and CreateParam helpers turn that kind into the matching config or
 * parameter call. Every static TMultiInstance method goes through EvaluatedState. On first use it
 * parses the process arguments and, for an instance, loads the stored properties. CanAccessFolder
 * combines those properties with library settings and canonical paths.
 */
#include "lib/base/UMultiInstance.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "base/Utf.h"
#include "lib/base/UCommParams.h"
#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/ULibraryLoader.h"
#include "lib/base/ULibrarySettings.h"
#include "lib/base/UStringArrays.h"

namespace sentrova::base {

namespace fs = std::filesystem;
namespace ip = instance_properties;

// ---- TMultiInstanceProperties

namespace {

// Calls f(name, value) with the property's value as its own type (std::string,
// std::int32_t or bool).
template <class F>
void VisitProperty(const TMultiInstancePropertyValue& property, F&& f) {
  // Only these three classes are visited; an item of any other class makes no call to f.
  if (auto* s = dynamic_cast<const TMultiInstancePropertyString*>(&property)) f(s->Name, s->Value);
  else if (auto* i = dynamic_cast<const TMultiInstancePropertyInteger*>(&property)) f(i->Name, i->Value);
  else if (auto* b = dynamic_cast<const TMultiInstancePropertyBoolean*>(&property)) f(b->Name, b->Value);
}

// A stored value of the property's own kind, with its value as the default.
std::string ReadAs(const TConfig& c, const std::string& name, const std::string& d) { return c.ReadString(name, d); }
std::int32_t ReadAs(const TConfig& c, const std::string& name, std::int32_t d) { return c.ReadInteger(name, d); }
bool ReadAs(const TConfig& c, const std::string& name, bool d) { return c.ReadBoolean(name, d); }

void WriteAs(TConfig& c, const std::string& name, const std::string& v) { c.WriteString(name, v); }
void WriteAs(TConfig& c, const std::string& name, std::int32_t v) { c.WriteInteger(name, v); }
void WriteAs(TConfig& c, const std::string& name, bool v) { c.WriteBoolean(name, v); }

// These overloads map the three kinds to the parameter types that Deserialize reads back, so
// Serialize followed by Deserialize keeps each property's kind.
void CreateParam(TCommParams& p, const std::string& name, const std::string& v) { p.CreateStringParam(name, v); }
void CreateParam(TCommParams& p, const std::string& name, std::int32_t v) { p.CreateIntegerParam(name, v); }
void CreateParam(TCommParams& p, const std::string& name, bool v) { p.CreateBooleanParam(name, v); }

}  // namespace

// P is the property class and V its value type. When the name already holds a P, the existing item
// is updated in place and no new object is made.
template <class P, class V>
void TMultiInstanceProperties::Store(std::string_view name, V value) {
  if (auto* same = dynamic_cast<P*>(items_.GetValue(name))) {
    same->Value = std::move(value);
    return;
  }
  // A name holds one kind: a property of another kind gives way to the new one.
  items_.AddOrSetValue(name, std::make_unique<P>(std::string(name), std::move(value)));
}

void TMultiInstanceProperties::Add(std::string_view name, std::string value) {
  Store<TMultiInstancePropertyString>(name, std::move(value));
}
void TMultiInstanceProperties::Add(std::string_view name, std::int32_t value) {
  Store<TMultiInstancePropertyInteger>(name, value);
}
void TMultiInstanceProperties::Add(std::string_view name, bool value) {
  Store<TMultiInstancePropertyBoolean>(name, value);
}

void TMultiInstanceProperties::Add(const TMultiInstancePropertyValue& value) {
  // The visitor passes the name and value to the typed Add overloads, so the caller's object is
  // copied and never owned by the set.
  VisitProperty(value, [this](const std::string& name, const auto& v) { Add(name, v); });
}

// A missing name and a name of another kind both give the default. For example,
// GetValue(kPortsServer, "x") returns "x", because the port is stored as an integer.
std::string TMultiInstanceProperties::GetValue(std::string_view name, std::string_view defaultValue) const {
  const auto* p = dynamic_cast<const TMultiInstancePropertyString*>(items_.GetValue(name));
  return p ? p->Value : std::string(defaultValue);
}
std::int32_t TMultiInstanceProperties::GetValue(std::string_view name, std::int32_t defaultValue) const {
  const auto* p = dynamic_cast<const TMultiInstancePropertyInteger*>(items_.GetValue(name));
  return p ? p->Value : defaultValue;
}
bool TMultiInstanceProperties::GetValue(std::string_view name, bool defaultValue) const {
  const auto* p = dynamic_cast<const TMultiInstancePropertyBoolean*>(items_.GetValue(name));
  return p ? p->Value : defaultValue;
}

// Parameters are created in the dictionary's iteration order, one per visited item.
TBytes TMultiInstanceProperties::Serialize() const {
  TCommParams params;
  for (const auto& entry : items_)
    VisitProperty(*entry.Object, [&](const std::string& name, const auto& v) { CreateParam(params, name, v); });
  return params.Serialize();
}

// Each Add replaces any property of the same name, and parameters of other types are skipped. An
// exception while reading becomes false, but properties added before it stay in the set.
bool TMultiInstanceProperties::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    if (!params.Deserialize(data)) return false;
    for (int i = 0; i < params.GetCount(); ++i) {
      const TCommParam* p = params.GetParam(i);
      switch (p->GetParamType()) {
        case TCommParamType::ptString:
          Add(p->Name(), params.ReadStringParam(p->Name()));
          break;
        case TCommParamType::ptInteger:
          Add(p->Name(), params.ReadIntegerParam(p->Name()));
          break;
        case TCommParamType::ptBoolean:
          Add(p->Name(), params.ReadBooleanParam(p->Name()));
          break;
        default:
          break;
      }
    }
    return true;
  } catch (...) {
    return false;
  }
}

// ---- drives

namespace {

// A single leading '+' is skipped because from_chars rejects it. The whole trimmed text must be
// consumed, so " +42 " gives 42 while "12x", empty text and out-of-range values fail.
bool ParseInt64(std::string_view text, std::int64_t& value) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  const char* first = t.data() + (t.front() == '+' ? 1 : 0);
  const auto r = std::from_chars(first, t.data() + t.size(), value);
  return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

// The first UTF-16 code unit is lowercased, so "D" and "d:" fold to the same letter. Empty text
// gives u'\0'.
char16_t FirstLetterFolded(std::string_view text) {
  const std::u16string u = dossiva::base::Utf8ToUtf16(text);
  return u.empty() ? u'\0' : LowerChar(u.front());
}

}  // namespace

// The array is cleared first, so an unparsable or negative count leaves it empty. For example,
// with CO=2, REC1 {DRV=D, LMT=100} and REC2 {DRV=EF}, only D is kept, because a drive must be
// exactly one UTF-16 unit and LMT must parse.
void TInstanceStorageDriveArrayHelper::LoadFromText(TInstanceStorageDriveArray& drives, std::string_view text) {
  drives.clear();
  std::int64_t count = 0;
  if (!ParseInt64(GetParamStringValue(text, "CO"), count)) count = 0;
  for (std::int64_t i = 1; i <= count; ++i) {
    const std::string key = "REC" + std::to_string(i);
    if (!ParamStringHasKey(text, key)) continue;
    const std::string record = GetParamStringValue(text, key);
    const std::string drive = GetParamStringValue(record, "DRV");
    std::int64_t limit = 0;
    if (dossiva::base::Utf16Length(drive) != 1 || !ParseInt64(GetParamStringValue(record, "LMT"), limit)) continue;
    drives.push_back(TInstanceStorageDrive::Create(drive, limit));
  }
}

// Only first letters are compared, so "data" matches an entry "D". Entries with an empty Drive
// never match.
int TInstanceStorageDriveArrayHelper::IndexOfDrive(const TInstanceStorageDriveArray& drives, std::string_view drive) {
  if (drive.empty()) return -1;
  const char16_t wanted = FirstLetterFolded(drive);
  for (std::size_t i = 0; i < drives.size(); ++i)
    if (!drives[i].Drive.empty() && FirstLetterFolded(drives[i].Drive) == wanted) return static_cast<int>(i);
  return -1;
}

// ---- TMultiInstancePropertiesUtils

void TMultiInstancePropertiesUtils::DefaultProperties(const TQUID& id, TMultiInstanceProperties& p) {
  // The kinds given here (strings, integers for ports, Booleans for locks) decide how
  // LoadProperties reads each stored value.
  p.Clear();
  p.Add(ip::kInstanceID, id.ToString());
  p.Add(ip::kInstanceName, "");
  p.Add(ip::kInstanceDescription, "");
  p.Add(ip::kPortsServer, 8600);
  p.Add(ip::kPortsServerSSL, 8400);
  p.Add(ip::kPortsAPI, 8601);
  p.Add(ip::kPortsAPISSL, 8401);
  p.Add(ip::kPortsWeb, 80);
  p.Add(ip::kPortsWebSSL, 443);
  p.Add(ip::kPortsRTSP, 554);
  p.Add(ip::kPortsRTSPSSL, 322);
  p.Add(ip::kPortsPoolUDPStart, 3000);
  p.Add(ip::kPortsPoolUDPEnd, 5000);
  p.Add(ip::kPortsPoolTCPStart, 3000);
  p.Add(ip::kPortsPoolTCPEnd, 5000);
  p.Add(ip::kServerPortLock, true);
  p.Add(ip::kWebPortLock, true);
  p.Add(ip::kRTSPPortLock, true);
  p.Add(ip::kLogSystemDirLock, true);
  p.Add(ip::kProcessCPUAffinity, "");
  p.Add(ip::kStorageNetworkMapLock, true);
  p.Add(ip::kStorageDiskLimitLock, true);
  p.Add(ip::kStorageDrives, "");
  p.Add(ip::kUsersAdminLock, false);
}

std::string TMultiInstancePropertiesUtils::InstanceKey(const TQUID& id) {
  return std::string(kInstancesKey) + "\\" + id.ToString();
}

// Stored values are gathered in a separate set and copied over afterwards, so the loop over
// properties.Items() never changes the dictionary it is iterating.
void TMultiInstancePropertiesUtils::LoadProperties(const TQUID& id, TMultiInstanceProperties& properties) {
  TConfig config(ctRegistry);
  if (!config.Open(InstanceKey(id), true)) return;
  DefaultProperties(id, properties);
  // Each property keeps its kind: a value stored under another kind reads as the default.
  TMultiInstanceProperties stored;
  for (const auto& entry : properties.Items())
    VisitProperty(*entry.Object, [&](const std::string& name, const auto& v) { stored.Add(name, ReadAs(config, name, v)); });
  for (const auto& entry : stored.Items()) properties.Add(*entry.Object);
}

// Only overwrites or adds values; stored values without a property in the set remain in the key.
void TMultiInstancePropertiesUtils::SaveProperties(const TQUID& id, const TMultiInstanceProperties& properties) {
  TConfig config(ctRegistry);
  if (!config.Open(InstanceKey(id), true)) return;
  for (const auto& entry : properties.Items())
    VisitProperty(*entry.Object, [&](const std::string& name, const auto& v) { WriteAs(config, name, v); });
}

// The parent key is opened without creating it, and a registry error while deleting the sub-key is
// swallowed.
void TMultiInstancePropertiesUtils::DeleteProperties(const TQUID& id) {
  TConfig config(ctRegistry);
  if (!config.Open(kInstancesKey, false)) return;
  try {
    config.DeleteSection(id.ToString());
  } catch (const ERegistryException&) {
    // Nothing is reported: the key stays.
  }
}

// The comparison ignores ASCII case, so "policies.x" counts. The two port checks below compare
// case-sensitively.
bool TMultiInstancePropertiesUtils::IsInstancePolicy(std::string_view name) {
  constexpr std::string_view kPrefix = "Policies.";
  return name.size() >= kPrefix.size() && TextEqualsAscii(name.substr(0, kPrefix.size()), kPrefix);
}

bool TMultiInstancePropertiesUtils::IsInstancePort(std::string_view name) {
  return name.starts_with("Settings.Ports.");
}

bool TMultiInstancePropertiesUtils::IsInstancePortRange(std::string_view name) {
  return name.starts_with("Settings.Ports.Pool.");
}

// Sums are done in 64 bits so that a lastPort near the int32 maximum cannot overflow. For lastPort
// 9400 the base is (9400+999)/1000*1000 = 10000, giving server 10600, SSL 10400 and pools
// 10000..10999. For 63500 the base would be 64000, so 9000 is used instead. Non-port properties
// are left untouched.
void TMultiInstancePropertiesUtils::MakePorts(std::int32_t lastPort, TMultiInstanceProperties& p) {
  const std::int64_t last = lastPort > 0 ? lastPort : 9000;
  std::int64_t base = (last + 999) / 1000 * 1000;
  if (base >= 64000) base = 9000;
  const auto port = [base](int offset) { return static_cast<std::int32_t>(base + offset); };
  p.Add(ip::kPortsServer, port(600));
  p.Add(ip::kPortsServerSSL, port(400));
  p.Add(ip::kPortsAPI, port(601));
  p.Add(ip::kPortsAPISSL, port(401));
  p.Add(ip::kPortsWeb, port(80));
  p.Add(ip::kPortsWebSSL, port(443));
  p.Add(ip::kPortsRTSP, port(554));
  p.Add(ip::kPortsRTSPSSL, port(322));
  p.Add(ip::kPortsPoolUDPStart, port(0));
  p.Add(ip::kPortsPoolTCPStart, port(0));
  p.Add(ip::kPortsPoolUDPEnd, port(999));
  p.Add(ip::kPortsPoolTCPEnd, port(999));
}

// ---- TMultiInstance

namespace {

struct TInstanceState {
  std::once_flag Evaluated;
  TQUID ID;
  TMultiInstanceProperties Properties;
};

// A function-local static, so it is constructed once, on first call, even when threads race.
TInstanceState& State() {
  static TInstanceState state;
  return state;
}

// The arguments of this process after the program name.
std::vector<std::string> ProcessArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < all.size()) {
    const auto end = all.find('\0', start);
    arguments.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  if (!arguments.empty()) arguments.erase(arguments.begin());
  return arguments;
}

// Properties are cleared first, so re-evaluating without a switch leaves an empty set.
void Evaluate(const std::vector<std::string>& arguments) {
  TInstanceState& state = State();
  state.ID = TMultiInstance::ParseInstanceSwitch(arguments);
  state.Properties.Clear();
  if (!state.ID.IsEmpty()) TMultiInstancePropertiesUtils::LoadProperties(state.ID, state.Properties);
}

// call_once runs the first evaluation exactly once; concurrent callers wait for it to finish.
TInstanceState& EvaluatedState() {
  TInstanceState& state = State();
  std::call_once(state.Evaluated, [] { Evaluate(ProcessArguments()); });
  return state;
}

// The path made canonical, as its components (a trailing separator dropped).
std::vector<std::string> CanonicalComponents(const fs::path& path, bool& ok) {
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(path, ec);
  ok = !ec;
  std::vector<std::string> parts;
  for (const auto& part : canonical)
    if (!part.empty()) parts.push_back(part.string());
  return parts;
}

// Components are compared whole, so "/srv/dat" is not a parent of "/srv/data". An empty parent
// never matches.
bool SameOrBelow(const std::vector<std::string>& parent, const std::vector<std::string>& child) {
  if (parent.empty() || child.size() < parent.size()) return false;
  for (std::size_t i = 0; i < parent.size(); ++i)
    if (parent[i] != child[i]) return false;
  return true;
}

}  // namespace

// The first argument that matches decides the result, even when its value is invalid. "-instance
// X", "--Instance=X" and "-instance:X" all match. A final "-instance" with no following argument
// gives an empty value and so a zero id.
TQUID TMultiInstance::ParseInstanceSwitch(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view a = arguments[i];
    if (a.starts_with("--")) a.remove_prefix(2);
    else if (a.starts_with("-")) a.remove_prefix(1);
    else continue;
    constexpr std::string_view kSwitch = "instance";
    if (a.size() < kSwitch.size() || !TextEqualsAscii(a.substr(0, kSwitch.size()), kSwitch)) continue;
    std::string_view rest = a.substr(kSwitch.size());
    std::string value;
    if (rest.empty()) {
      if (i + 1 < arguments.size()) value = arguments[i + 1];
    } else if (rest.front() == ':' || rest.front() == '=') {
      value = std::string(rest.substr(1));
    } else {
      continue;  // another switch that begins with the same letters
    }
    value = Trim(value);
    return TQUID::IsValidQUID(value) ? TQUID::CreateNew(value) : TQUID();
  }
  return TQUID();
}

// The once_flag is used up first; otherwise a later first call would evaluate the real process
// arguments and overwrite the test's result.
void TMultiInstance::ReadArgumentsForTesting(const std::vector<std::string>& arguments) {
  EvaluatedState();
  Evaluate(arguments);
}

TQUID TMultiInstance::InstanceID() { return EvaluatedState().ID; }

std::string TMultiInstance::InstanceIDStr() {
  const TQUID id = InstanceID();
  return id.IsEmpty() ? std::string() : id.ToString();
}

std::string TMultiInstance::InstanceSubDir() {
  const TQUID id = InstanceID();
  return id.IsEmpty() ? std::string() : "Instance " + id.ToString();
}

// With no Instance.Name property, as for a single instance, this gives "Sentrova Server - ".
std::string TMultiInstance::InstanceDisplayName() {
  return "Sentrova Server - " + Properties().GetStringValue(ip::kInstanceName);
}

std::string TMultiInstance::InstanceDescription() { return Properties().GetStringValue(ip::kInstanceDescription); }

const TMultiInstanceProperties& TMultiInstance::Properties() { return EvaluatedState().Properties; }

// Drive roots are checked only when the policy lists drives. Each letter a..z is tried, and a
// folder passes when it lies at or below that letter's root and the policy lists the letter.
// Otherwise the program folder is the only permitted location.
bool TMultiInstance::CanAccessFolder(std::string_view folder) {
  if (!IsMultiInstance()) return true;
  const fs::path path(folder);
  if (folder.empty() || !path.is_absolute()) return false;
  bool ok = false;
  const auto target = CanonicalComponents(path, ok);
  if (!ok) return false;

  TInstanceStorageDriveArray drives;
  TInstanceStorageDriveArrayHelper::LoadFromText(drives, Properties().GetStringValue(ip::kStorageDrives));
  if (!drives.empty()) {
    const auto settings = LibrarySettings();
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      const std::string key = std::string(library_settings_keys::kStorageDrivePrefix) + letter;
      auto root = settings->Get(key);
      // The upper-case key is the fallback; for example, 'c' - 'a' + 'A' gives 'C'.
      if (!root) root = settings->Get(std::string(library_settings_keys::kStorageDrivePrefix) +
                                      static_cast<char>(letter - 'a' + 'A'));
      if (!root || root->empty() || !fs::path(*root).is_absolute()) continue;
      bool rootOk = false;
      const auto driveParts = CanonicalComponents(*root, rootOk);
      if (rootOk && SameOrBelow(driveParts, target) &&
          TInstanceStorageDriveArrayHelper::ContainsDrive(drives, std::string(1, letter)))
        return true;
    }
  }
  // ok is reused here, so its earlier value no longer matters.
  const auto program = CanonicalComponents(GetModuleDir(), ok);
  return ok && SameOrBelow(program, target);
}

}  // namespace sentrova::base
