/*
 * Tests the I/O device model catalogue: the manufacturer table and its name lookups, adding models
 * and firmwares, model and firmware lookup, threaded loading, the consistency checks that run only
 * under a debugger, and the procedures that create and free the process-wide catalogue. A
 * catalogue is filled with AddModelData and AddFirmwareData and then sorted, either directly
 * followed by SetReady or inside a ThreadedLoad body. Readers wait for that load to finish or
 * fail, so each background reader is bounded by kWaitLimit.
 */
#include "lib/media/devices/UIODeviceModels.h"

#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/base/UDebugger.h"
#include "platform/messages/tests/Pump.h"

namespace sentrova::media {
namespace {

using sentrova::base::TDebuggerPresenceOverride;
using sentrova::base::TReadinessState;
using enum TIODeviceManufacturerType;
// Bounds every wait on a background reader, so a reader that never returns fails the test instead
// of hanging it.
constexpr auto kWaitLimit = dossiva::platform::messages::testing::kWaitLimit;

TEST(LibMediaIODeviceModels, ManufacturerLookups) {
  // For every table row, the name found by type is its ShortName, and the lower-cased short name
  // maps back to the type, so lookup by name ignores case.
  for (const TIODeviceManufacturerInfo& row : kIODeviceManufacturers) {
    EXPECT_EQ(IODeviceManufacturerName(row.Type), row.ShortName);
    EXPECT_EQ(IODeviceManufacturerFromName(sentrova::base::LowerCase(row.ShortName)), row.Type) << row.ShortName;
  }
  EXPECT_EQ(IODeviceManufacturerFromName("axis"), iodmAxis);
  EXPECT_EQ(IODeviceManufacturerFromName("ST ELECTRONICS"), iodmSTElectronics);
  // Only the short name matches: a longer full name or an empty string gives iodmNone, and a type
  // outside the table gives an empty name.
  EXPECT_EQ(IODeviceManufacturerFromName("Axis Communications AB"), iodmNone);
  EXPECT_EQ(IODeviceManufacturerFromName(""), iodmNone);
  EXPECT_EQ(IODeviceManufacturerName(iodmNone), "");
  EXPECT_EQ(IODeviceManufacturerName(static_cast<TIODeviceManufacturerType>(27)), "");
  EXPECT_EQ(IODeviceManufacturerName(iodmWarpTec), "WarpTec");
  EXPECT_EQ(kIODeviceManufacturers[11].FullName, "Flemedia");
}

TEST(LibMediaIODeviceModels, ModelsAndFirmwares) {
  TIODeviceModelsManager catalogue;
  TIODeviceModel* power = catalogue.AddModelData(iodmAviosys, "Aviosys Power IP 9211 Delux");
  TIODeviceModel* bare = catalogue.AddModelData(iodmAviosys, "Aviosys Bare");
  catalogue.AddModelData(iodmMoxa, "Moxa ioLogik E1214");
  EXPECT_EQ(power->Tag, 24);
  TIODeviceFirmwareInfo* v1 = power->AddFirmwareData("1.0");
  v1->SetIODriver(TDeviceDriver::StaticClass(), 8, 2);
  // Passing v1 copies its driver and port counts into the new firmware, which keeps its own
  // version text.
  TIODeviceFirmwareInfo* v2 = power->AddFirmwareData("2.50", *v1);
  EXPECT_EQ(v2->Version, "2.50");
  EXPECT_EQ(v2->IODriver, TDeviceDriver::StaticClass());
  EXPECT_EQ(v2->IOInputCount, 8);
  EXPECT_EQ(v2->IOOutputCount, 2);
  catalogue.SortModels();
  catalogue.SetReady();

  // LocateModel ignores case; Models().Locate gives the sorted index of an exact name, 2 here, and
  // -1 for a mere prefix.
  EXPECT_EQ(catalogue.LocateModel("AVIOSYS power ip 9211 delux"), power);
  EXPECT_EQ(catalogue.Models().Locate("Moxa ioLogik E1214"), 2);
  EXPECT_EQ(catalogue.Models().Locate("Moxa"), -1);
  EXPECT_EQ(catalogue.LocateModel("Unknown"), nullptr);
  EXPECT_EQ(catalogue.LocateFirmwareOrLatest("Aviosys Power IP 9211 Delux", "1.0"), v1);
  // An unknown firmware gives the one added last; a model without any, none.
  EXPECT_EQ(catalogue.LocateFirmwareOrLatest("Aviosys Power IP 9211 Delux", "9.9"), v2);
  EXPECT_EQ(bare->LocateFirmwareOrLatest("1.0"), nullptr);
  EXPECT_EQ(catalogue.LocateFirmwareOrLatest("Unknown", "1.0"), nullptr);
  // Firmwares are listed in the order they were added, each followed by CRLF.
  EXPECT_EQ(power->GetFirmwareList(), "1.0\r\n2.50\r\n");

  // Sorted order; short names lose the maker's name wherever it stands.
  EXPECT_EQ(catalogue.GetModelsList(iodmAviosys, false), "Aviosys Bare\r\nAviosys Power IP 9211 Delux\r\n");
  // The maker can be given by type or by name; the short form removes the maker's name from each
  // model.
  EXPECT_EQ(catalogue.GetModelsList("aviosys", true), "Bare\r\nPower IP 9211 Delux\r\n");
  EXPECT_EQ(catalogue.GetModelsList(iodmAxis, true), "");
  EXPECT_EQ(catalogue.GetModelsList("Nobody", false), "");
}

TEST(LibMediaIODeviceModels, AReaderWaitsForTheLoadAndAFailedLoadAnswersNothing) {
  TIODeviceModelsManager catalogue;
  std::promise<void> gate;
  // The loader blocks on the gate, so the reader started before the gate opens has to wait for the
  // whole load to find the model.
  catalogue.ThreadedLoad([&catalogue, opened = gate.get_future().share()] {
    opened.wait();
    catalogue.AddModelData(iodmAxis, "Axis P8221")->AddFirmwareData("1.0");
    catalogue.SortModels();
  });
  // The model is added only after the gate opens: a reader that did not wait
  // would find nothing.
  auto reader = std::async(std::launch::async, [&] { return catalogue.LocateModel("Axis P8221"); });
  gate.set_value();
  ASSERT_EQ(reader.wait_for(kWaitLimit), std::future_status::ready);
  EXPECT_NE(reader.get(), nullptr);
  EXPECT_EQ(catalogue.State(), TReadinessState::rsReady);

  TIODeviceModelsManager failing;
  // An exception in the loader marks the catalogue failed: readers get nothing, not even the model
  // added before the throw, and LoadError keeps the exception text.
  failing.ThreadedLoad([&failing] {
    failing.AddModelData(iodmAxis, "Axis P8221");
    throw std::runtime_error("no drivers");
  });
  auto failed = std::async(std::launch::async, [&] { return failing.LocateModel("Axis P8221"); });
  ASSERT_EQ(failed.wait_for(kWaitLimit), std::future_status::ready);
  EXPECT_EQ(failed.get(), nullptr);
  EXPECT_EQ(failing.GetModelsList(iodmAxis, false), "");
  EXPECT_EQ(failing.LocateFirmwareOrLatest("Axis P8221", ""), nullptr);
  EXPECT_EQ(failing.LoadError(), "no drivers");

  // No loader at all: once the load-start grace has passed, readers answer at
  // once, and a loader that comes later still fills the catalogue.
  TIODeviceModelsManager unloaded(std::chrono::milliseconds(0));
  auto early = std::async(std::launch::async, [&] { return unloaded.LocateModel("Axis P8221"); });
  ASSERT_EQ(early.wait_for(kWaitLimit), std::future_status::ready);
  EXPECT_EQ(early.get(), nullptr);
  // Without a loader the state stays rsLoading, yet readers do not block.
  EXPECT_EQ(unloaded.State(), TReadinessState::rsLoading);
  unloaded.ThreadedLoad([&unloaded] {
    unloaded.AddModelData(iodmAxis, "Axis P8221")->AddFirmwareData("1.0");
    unloaded.SortModels();
  });
  EXPECT_NE(unloaded.LocateModel("Axis P8221"), nullptr);
}

// Each case builds a sorted catalogue; CheckConsistency throws only while the debugger override is
// true, with messages for duplicates, a name that does not start with the maker's name and a
// space, double spaces, and leading or trailing spaces.
TEST(LibMediaIODeviceModels, ConsistencyChecksRunOnlyUnderADebugger) {
  struct Case {
    std::vector<std::pair<TIODeviceManufacturerType, std::string>> models;
    std::string error;  // empty: passes
  };
  const std::vector<Case> cases = {
      {{{iodmAxis, "Axis A"}, {iodmMoxa, "Moxa B"}}, ""},
      {{{iodmAxis, "Axis A"}}, ""},
      {{{iodmMoxa, "Moxa B"}, {iodmAxis, "Axis A"}, {iodmAxis, "Axis A"}}, "Duplicated I/O device model: Axis A"},
      {{{iodmAxis, "axis A"}}, "I/O device model axis A does not match the manufacturer name Axis"},
      {{{iodmAxis, "AxisA"}}, "I/O device model AxisA does not match the manufacturer name Axis"},
      {{{iodmAxis, "Axis  A"}}, "I/O device model Axis  A has double spaces on the name"},
      {{{iodmAxis, "Axis A "}}, "I/O device model Axis A  has an invalid space at the end or beginning of the name"},
  };
  for (const Case& c : cases) {
    TIODeviceModelsManager catalogue;
    for (const auto& [maker, name] : c.models) catalogue.AddModelData(maker, name);
    catalogue.SortModels();
    {
      TDebuggerPresenceOverride attached(false);
      EXPECT_NO_THROW(catalogue.CheckConsistency());
    }
    TDebuggerPresenceOverride attached(true);
    if (c.error.empty()) {
      EXPECT_NO_THROW(catalogue.CheckConsistency());
      continue;
    }
    try {
      catalogue.CheckConsistency();
      ADD_FAILURE() << "no exception for " << c.error;
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }

  TIODeviceFirmwareInfo firmware("1.0");
  {
    TDebuggerPresenceOverride attached(false);
    EXPECT_NO_THROW(firmware.SetIODriver(TDeviceDriver::StaticClass(), 0, 0));
  }
  TDebuggerPresenceOverride attached(true);
  // A null driver with no ports is accepted, but a driver needs at least one port; the rejected
  // call leaves IOOutputCount at the previous 1.
  firmware.SetIODriver(nullptr, 0, 0);
  EXPECT_NO_THROW(firmware.SetIODriver(TDeviceDriver::StaticClass(), 0, 1));
  try {
    firmware.SetIODriver(TDeviceDriver::StaticClass(), 0, -1);
    ADD_FAILURE() << "a driver without ports passed";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "I/O driver set but no input or output port was set");
  }
  EXPECT_EQ(firmware.IOOutputCount, 1);
}

TEST(LibMediaIODeviceModels, TheUnitProceduresMakeAndFreeTheProcessCatalogue) {
  // Creating gives a catalogue still in rsLoading; freeing sets the global pointer back to null.
  CreateIODeviceModelsManager();
  ASSERT_NE(IODeviceModels(), nullptr);
  EXPECT_EQ(IODeviceModels()->State(), TReadinessState::rsLoading);
  FreeIODeviceModelsManager();
  EXPECT_EQ(IODeviceModels(), nullptr);
}

}  // namespace
}  // namespace sentrova::media
