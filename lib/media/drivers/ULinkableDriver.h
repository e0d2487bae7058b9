#pragma once
// TLinkableDriver: a driver that cooperates with the other drivers of the same
// device (a camera's video, audio, events and settings drivers). Linked drivers
// name each other (links are symmetric; linking a pair twice lists each twice)
// and pass TLinkableDriverCommand objects between them. A driver unlinks itself
// from every partner when it goes, so no partner keeps a dangling reference.
// Drivers and their links belong to the thread that owns the device.
#include <memory>
#include <string_view>
#include <vector>

#include "lib/base/USimpleObjectList.h"
#include "lib/media/drivers/UDeviceDriver.h"

namespace sentrova::media {

class TLinkableDriver;
struct TLinkableDriverClassInfo;
using TLinkableDriverClass = const TLinkableDriverClassInfo*;
using TLinkableDriverClasses = std::vector<TLinkableDriverClass>;
// Names the linked drivers; never frees them.
using TLinkableDriverList = sentrova::base::TSimpleObjectList<TLinkableDriver>;

// The base of every command passed between linked drivers.
class TLinkableDriverCommand {
 public:
  TLinkableDriverCommand() = default;
  TLinkableDriverCommand(const TLinkableDriverCommand&) = delete;
  TLinkableDriverCommand& operator=(const TLinkableDriverCommand&) = delete;
  virtual ~TLinkableDriverCommand() = default;
};

// The class reference of linkable driver classes.
struct TLinkableDriverClassInfo : TDeviceDriverClassInfo {
  // The classes whose drivers (or drivers of classes derived from them) this
  // class's drivers link to.
  TLinkableDriverClasses (*GetLinkableDrivers)() = nullptr;

  // A new driver of the class; nullptr for classes that need arguments to be made.
  std::unique_ptr<TLinkableDriver> Create() const;

  template <class C>
  void Fill(std::string_view name, const TClassInfo* parent) {
    TDeviceDriverClassInfo::Fill<C>(name, parent);
    GetLinkableDrivers = &C::GetLinkableDrivers;
  }
};

class TLinkableDriver : public TDeviceDriver {
 public:
  using TInfo = TLinkableDriverClassInfo;

  TLinkableDriver();
  // UnlinkDrivers.
  ~TLinkableDriver() override;

  const TLinkableDriverList& LinkedDrivers() const { return linkedDrivers_; }

  // False: not handled.
  virtual bool ProcessCommand(TLinkableDriverCommand& command) { return false; }
  // Class-level: none in the base, so a base driver links to nothing.
  static TLinkableDriverClasses GetLinkableDrivers() { return {}; }

  // When IsLinkable(linkTo): each driver appends the other to its list;
  // otherwise nothing.
  void LinkDrivers(TLinkableDriver& linkTo);
  // Removes this driver (every occurrence) from the lists of its partners, then
  // empties its own list.
  void UnlinkDrivers();
  // driver is of one of the classes this driver's class lists in
  // GetLinkableDrivers, or of a class derived from one.
  bool IsLinkable(const TLinkableDriver& driver) const;
  // Some linked driver is of driverClass or of a class derived from it.
  bool IsLinked(TLinkableDriverClass driverClass) const;
  // ProcessCommand of every linked driver in list order, on this thread; the
  // results are not looked at. The walk goes over the partners linked when it
  // starts and skips any that a handler unlinked (or destroyed) meanwhile. A
  // handler's exception ends the walk and reaches the caller.
  void SendCommandToLinkedDrivers(TLinkableDriverCommand& command);
  // The same; the command is freed afterwards, also when a handler raised.
  void SendCommandToLinkedDrivers(std::unique_ptr<TLinkableDriverCommand> command);

  SENTROVA_CLASS_INFO(TLinkableDriver, TDeviceDriver)

 private:
  TLinkableDriverList linkedDrivers_{false};
};

}  // namespace sentrova::media
