/*
 * Keeps symmetric links as raw pointers in each partner's non-owning list. LinkDrivers adds to
 * both lists and UnlinkDrivers removes from both. Command dispatch walks a copy of the list, so a
 * handler may change links while the walk is running.
 */
#include "lib/media/drivers/ULinkableDriver.h"

namespace sentrova::media {

namespace {

// Copies only the pointers, so callers can iterate while the live list is altered.
std::vector<TLinkableDriver*> Snapshot(const TLinkableDriverList& list) {
  std::vector<TLinkableDriver*> drivers;
  drivers.reserve(static_cast<std::size_t>(list.Count()));
  for (const auto& driver : list) drivers.push_back(driver.get());
  return drivers;
}

}  // namespace

std::unique_ptr<TLinkableDriver> TLinkableDriverClassInfo::Create() const {
  // Classes that cannot be default-constructed have no NewInstance.
  if (NewInstance == nullptr) return nullptr;
  // The descriptor belongs to a linkable class, so the driver is one.
  return std::unique_ptr<TLinkableDriver>(static_cast<TLinkableDriver*>(NewInstance().release()));
}

TLinkableDriver::TLinkableDriver() = default;

TLinkableDriver::~TLinkableDriver() { UnlinkDrivers(); }

void TLinkableDriver::LinkDrivers(TLinkableDriver& linkTo) {
  if (!IsLinkable(linkTo)) return;
  linkedDrivers_.Add(&linkTo);
  linkTo.linkedDrivers_.Add(this);
}

void TLinkableDriver::UnlinkDrivers() {
  // A self-link is skipped because Clear below empties it; the inner loop removes each duplicate
  // entry left by repeated linking.
  for (TLinkableDriver* partner : Snapshot(linkedDrivers_))
    if (partner != this)
      while (partner->linkedDrivers_.Remove(this)) {
      }
  linkedDrivers_.Clear();
}

bool TLinkableDriver::IsLinkable(const TLinkableDriver& driver) const {
  const TDeviceDriverClassInfo* driverClass = driver.ClassType();
  for (TLinkableDriverClass linkable : ClassType()->GetLinkableDrivers())
    if (driverClass->InheritsFrom(linkable)) return true;
  return false;
}

bool TLinkableDriver::IsLinked(TLinkableDriverClass driverClass) const {
  for (const auto& driver : linkedDrivers_)
    if (driver->ClassType()->InheritsFrom(driverClass)) return true;
  return false;
}

void TLinkableDriver::SendCommandToLinkedDrivers(TLinkableDriverCommand& command) {
  for (TLinkableDriver* partner : Snapshot(linkedDrivers_))
    if (linkedDrivers_.Contains(partner)) partner->ProcessCommand(command);
}

void TLinkableDriver::SendCommandToLinkedDrivers(std::unique_ptr<TLinkableDriverCommand> command) {
  if (command) SendCommandToLinkedDrivers(*command);
}

}  // namespace sentrova::media
