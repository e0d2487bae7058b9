/*
 * Checks that the library's fixed system object QUIDs stay empty and its message classes stay
 * unregistered until the host runs the initialization procedures. After that, every listed name
 * must resolve to a class whose instances report that same name. The test then passes one message
 * across by name, saving its params on one side and loading them into a fresh instance from the
 * registry. It ends by running the finalization procedures, so the steps must stay in this order.
 */
#include <gtest/gtest.h>

#include "lib/base/UCommCommand.h"
#include "lib/base/UProcRegistry.h"
#include "lib/events/UAudit.h"
#include "lib/events/USystemObjectMessages.h"
#include "lib/events/USystemObjects.h"

namespace sentrova::events {
namespace {

using namespace sentrova::base;

TEST(LibEventsStartUp, FixedIdentifiersAndMessagesComeWithTheHostsStartUp) {
  // Loading the units set nothing and registered nothing.
  EXPECT_TRUE(SystemObjectFixedQUID1.IsEmpty());
  EXPECT_TRUE(SystemObjectFixedQUID0.IsEmpty());
  EXPECT_EQ(LocateCommandClass("TCommCommandGetSystemObjects"), nullptr);

  // Initialization fills both fixed QUIDs and registers the command classes checked below; it is
  // expected to return an empty result.
  EXPECT_TRUE(RunInitializationProcs().empty());
  EXPECT_EQ(SystemObjectFixedQUID1.ToString(), "0b13c700-0000-0000-0000-f17735000001");
  EXPECT_EQ(SystemObjectFixedQUID0.ToString(), "0b13c700-0000-0000-0000-f17735000000");

  const char* const names[] = {
      "TCommCommandGetSystemObjects", "TCommCommandSystemObjects", "TCommCommandGetSystemObject",
      "TCommCommandSystemObject", "TCommCommandSetSystemObjects", "TCommCommandDelSystemObjects",
      "TCommCommandSystemObjectRegistrationResult", "TCommCommandGetSystemObjectGroups",
      "TCommCommandSystemObjectGroups", "TCommCommandGetSystemObjectGroup", "TCommCommandSystemObjectGroup",
      "TCommCommandSetSystemObjectGroups", "TCommCommandDelSystemObjectGroup", "TCommCommandSystemObjectGroupOK",
      "TCommCommandSetSystemObjectUpdateMonitor", "TCommCommandSystemObjectUpdateNotification",
      "TCommCommandAuditInsert", "TCommCommandAuditStartSearch", "TCommCommandAuditQueryStartSearch",
      "TCommCommandAuditQueryGetAvailableFilters", "TCommCommandAuditQueryAvailableFilters",
      "TCommCommandAuditSearchComplete", "TCommCommandAuditSearchData", "TCommCommandAuditSearchStop",
      "TCommCommandAuditSearchFetchNext", "TCommCommandAuditSearchError", "TCommCommandGetEventList",
      "TCommCommandEventList", "TCommCommandEventNotification"};
  // Each name must resolve to a class, and an instance made from it must report that name, so a
  // class registered under another name fails here.
  for (const char* name : names) {
    const TCommCommandClass cls = LocateCommandClass(name);
    ASSERT_NE(cls, nullptr) << name;
    const std::unique_ptr<TCommCommand> command = cls->Create();
    EXPECT_EQ(command->CommandName(), name);
  }

  // A message travels by name: the receiver makes the class the name gives.
  TCommCommandSystemObjectGroupOK sent(TSystemObjectType::soObjectGroup);
  // The receiver knows only the name, so the class comes from the registry and the saved params
  // fill the new instance.
  const std::unique_ptr<TCommCommand> received = LocateCommandClass(sent.CommandName())->Create();
  ASSERT_TRUE(received->LoadParams(sent.GetParams()));
  // The cast checks that the registry made the concrete class and that GroupType came through the
  // params.
  EXPECT_EQ(dynamic_cast<TCommCommandSystemObjectGroupOK&>(*received).GroupType, TSystemObjectType::soObjectGroup);
  // Finalization runs last, after every use of the registered classes.
  EXPECT_TRUE(RunFinalizationProcs().empty());
}

}  // namespace
}  // namespace sentrova::events
