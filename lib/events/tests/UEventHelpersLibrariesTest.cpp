/*
 * Tests helper libraries used by event actions. Virtual I/O port data is saved to parameters with
 * and without a dotted prefix and read back. The day-keyed schedule text is converted into a
 * parameter blob of seven days. Placeholder system objects for the assigned camera and similar
 * kinds are added to lists, identified by QUID and replaced with real objects in lists, texts and
 * bytes. $(NAME) variables are filled in from event metadata.
 */
#include <gtest/gtest.h>

#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"
#include "lib/events/UEventActionVariables.h"
#include "lib/events/UEventsLibrary.h"
#include "lib/events/UIOLibrary.h"
#include "lib/events/USchedulingLibrary.h"
#include "lib/events/UTextVariables.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::events {
namespace {

using namespace test;
using sentrova::base::TCommParams;
using enum TSystemObjectType;
using TKind = TEventActionVariableSystemObjects::TEventActionVariableSystemObjectType;

TEST(LibEventsIO, VirtualPortsParams) {
  TCommParams params;
  params.DottedParamNames = true;
  TVirtualIOData data;
  data.DigitalPortCount = 4;
  // A negative state must survive the save and the read.
  data.DigitalPortState = -1;
  data.Persistent = true;
  data.SaveParams(params, "VPorts");
  EXPECT_TRUE(params.ParamExists("VPorts.DigitalPortState"));
  EXPECT_EQ(params.ReadIntegerParam("VPorts.DigitalPortState"), -1);
  TVirtualIOData back;
  back.ReadParams(params, "VPorts");
  EXPECT_EQ(back.DigitalPortCount, 4);
  EXPECT_EQ(back.DigitalPortState, -1);
  EXPECT_TRUE(back.Persistent);

  TCommParams bare;
  // An empty prefix gives bare parameter names.
  data.SaveParams(bare, "");
  EXPECT_TRUE(bare.ParamExists("DigitalPortCount"));
  TCommParams empty;
  back.ReadParams(empty, "");
  // Empty params give the defaults: state 1, count 0, not persistent.
  EXPECT_EQ(back.DigitalPortState, 1);
  EXPECT_EQ(back.DigitalPortCount, 0);
  EXPECT_FALSE(back.Persistent);
  // State 2 has no caption, while -1 has one.
  EXPECT_EQ(DigitalPortStateCaption(2), "");
  EXPECT_FALSE(DigitalPortStateCaption(-1).empty());
}

TEST(LibEventsScheduling, OldFormatSchedule) {
  const char* days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
  TBytes expected = Header(7);
  for (const char* day : days)
    expected = Cat({expected, Entry(day, kString, std::string_view(day) == "Saturday" ? TextData("x") : TBytes{})});
  const TBytes result = ConvertOldFormatSchedule("4-SB:x", false);
  // Pins the blob at 98 bytes.
  EXPECT_EQ(result.size(), 98u);
  EXPECT_EQ(result, expected);
  const TBytes packed = ConvertOldFormatSchedule(sentrova::base::CompressStrToBase64("4-SB:x"), true);
  EXPECT_EQ(packed, expected);
  // An undecodable text gives seven empty days.
  TCommParams params;
  // An undecodable packed text still gives a valid blob.
  ASSERT_TRUE(params.Deserialize(ConvertOldFormatSchedule("%%%", true)));
  EXPECT_EQ(params.GetCount(), 7);
  EXPECT_EQ(params.ReadStringParam("Saturday"), "");
}

// Builds a plain camera object with the given name and empty identifiers.
TSystemObjectData Real(std::string name) {
  return TSystemObjectData::Create(soCamera, TQUID{}, std::move(name), "", TQUID{}, {});
}

TEST(LibEventsPlaceholders, AddAndIdentify) {
  TSystemObjectDataList list;
  for (int k = 0; k <= 3; ++k)
    TEventActionVariableSystemObjects::AddVariableSystemObject(static_cast<TKind>(k), soCamera, list);
  TEventActionVariableSystemObjects::AddVariableSystemObject(TKind::vsoAssignedCamera, soCamera, list);
  // Adding the same kind and object type again does not add an entry, so the count stays at 4.
  EXPECT_EQ(list.Count(), 4);
  TEventActionVariableSystemObjects::AddVariableSystemObject(TKind::vsoAssignedCamera, soIODevice, list);
  // The same kind with another object type adds a fifth entry.
  EXPECT_EQ(list.Count(), 5);
  EXPECT_EQ(list[2].ObjectName, "$(ASSIGNED_CAMERA)");
  // The placeholder QUID is pinned, because stored data refers to it.
  EXPECT_EQ(list[2].ObjectQUID.ToString(), "7c2a9e40-3b61-4f8d-a2c5-000000000002");
  EXPECT_FALSE(list[2].ObjectDescription.empty());
  for (int k = 0; k <= 3; ++k)
    EXPECT_EQ(TEventActionVariableSystemObjects::GetVariableSystemObjectType(list[k].ObjectQUID), static_cast<TKind>(k));
  EXPECT_FALSE(TEventActionVariableSystemObjects::IsVariableSystemObject(TQUID{}));
}

TEST(LibEventsPlaceholders, Replace) {
  const TQUID camera = TEventActionVariableSystemObjects::VariableQUID(TKind::vsoAssignedCamera);
  TSystemObjectDataList list;
  TEventActionVariableSystemObjects::AddVariableSystemObject(TKind::vsoAssignedCamera, soCamera, list);
  list.Add(Real("Fixed"));
  TEventActionVariableSystemObjects::AddVariableSystemObject(TKind::vsoAssignedCamera, soIODevice, list);
  TEventActionVariableSystemObjects::AddVariableSystemObject(TKind::vsoObjectTriggeredEvent, soCamera, list);
  // Two replacements for one QUID: the first, Gate, is the one used.
  const TEventActionVariableSystemObjectsReplaceDataArray variables = {
      {camera, Real("Gate")}, {camera, Real("Second")}};
  std::string text = list.SaveToString();
  TBytes bytes = list.Serialize();
  ASSERT_TRUE(TEventActionVariableSystemObjects::ReplaceVariableSystemObjects(variables, list));
  EXPECT_EQ(list[0].ObjectName, "Gate");
  EXPECT_EQ(list[1].ObjectName, "Fixed");
  // The I/O-device entry for the same kind is replaced too, while the other kind and the real
  // object stay as they are.
  EXPECT_EQ(list[2].ObjectName, "Gate");
  EXPECT_EQ(list[3].ObjectName, "$(OBJECT_TRIGGERED_EVENT)");

  // The text form, filtered to cameras, must end up equal to the list's SaveToString.
  ASSERT_TRUE(TEventActionVariableSystemObjects::ReplaceVariableSystemObjects(variables, text, soCamera));
  EXPECT_EQ(text, list.SaveToString());
  ASSERT_TRUE(TEventActionVariableSystemObjects::ReplaceVariableSystemObjects(variables, bytes));
  TSystemObjectDataList fromBytes;
  ASSERT_TRUE(fromBytes.Deserialize(bytes));
  EXPECT_EQ(fromBytes[2].ObjectName, "Gate");

  // An untouched text stays byte-identical, even when not in normal form.
  std::string plain = "Cam1 ,Cam2";
  // An unchanged text is left byte for byte, even with irregular spacing.
  EXPECT_FALSE(TEventActionVariableSystemObjects::ReplaceVariableSystemObjects(variables, plain, soCamera));
  EXPECT_EQ(plain, "Cam1 ,Cam2");
  // No replacements means no change and a false result.
  EXPECT_FALSE(TEventActionVariableSystemObjects::ReplaceVariableSystemObjects({}, text, soCamera));
}

TEST(LibEventsTextVariables, FromEventMetadata) {
  TEventMetadata metadata;
  metadata.Add("PLATE", "ABC1234");
  // Names match without regard to case; unknown names such as $(X) stay as written.
  EXPECT_EQ(TTextVariables::ReplaceVariables("Plate $(PLATE) $(plate) $(X)", metadata), "Plate ABC1234 ABC1234 $(X)");
  EXPECT_EQ(TTextVariables::ReplaceVariables("$(PLATE)", TEventMetadata{}), "$(PLATE)");
}

}  // namespace
}  // namespace sentrova::events
