// The device settings model: line syntax, adding values, the tree's raw lines,
// change propagation, copies and the raw-value list.
#include "lib/media/devices/UDeviceSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sentrova::media {
namespace {

using F = TDeviceSettingsFormat;

// Copies the list's lines into a vector in the list's own iteration order, so a sorted list
// compares in sorted order and an unsorted one in insertion order.
std::vector<std::string> Lines(const TDeviceSettingsRawValuesList& list) { return {list.begin(), list.end()}; }

TEST(LibMediaDeviceSettings, LineSyntax) {
  struct TCase {
    const char* Line;
    const char* Path;
    const char* Value;
    std::vector<std::string> Groups;
    const char* ValueName;
  };
  // The path and value split at the last '=' (PosDelim gives 4 for "a=b=c"), so "Mode=a=b" has the
  // path "Mode=a". A line with no '=' is all path and has an empty value. ExtractPath trims
  // spaces, but the split into groups and value name does not, which is why " Image" and "Mode "
  // keep theirs. Empty segments between or after dots survive as "" groups or as an empty value
  // name.
  const TCase cases[] = {
      {"Mode=a=b", "Mode=a", "b", {}, "Mode=a"},
      {"Mode", "Mode", "", {}, "Mode"},
      {" Image.Exposure.Mode = Auto ", "Image.Exposure.Mode", "Auto", {" Image", "Exposure"}, "Mode "},
      {"a..b=1", "a..b", "1", {"a", ""}, "b"},
      {"a.b.=x", "a.b.", "x", {"a", "b"}, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(F::ExtractPath(c.Line), c.Path);
    EXPECT_EQ(F::ExtractValue(c.Line), c.Value);
    // Both outputs start as "stale", so the checks prove they are replaced rather than appended
    // to.
    TStringArray groups{"stale"};
    std::string valueName = "stale", value = "stale";
    F::ExtractGroupsAndValue(c.Line, groups, valueName, value);
    EXPECT_EQ(groups, c.Groups);
    EXPECT_EQ(valueName, c.ValueName);
  }
  EXPECT_EQ(F::PosDelim("a=b=c"), 4);
  EXPECT_EQ(F::PosDelim("abc"), -1);
  std::string name = "kept", value = "kept";
  // A line with no '=' yields false and leaves both outputs as they were.
  EXPECT_FALSE(F::ExtractParameter("abc", name, value));
  EXPECT_EQ(name, "kept");
  // An enumeration item reads as friendly name, colon, value name; with no colon the whole text
  // serves as the value name.
  EXPECT_EQ(TDeviceSettingsValueEnumeration::GetFriendlyName("Auto:1"), "Auto");
  EXPECT_EQ(TDeviceSettingsValueEnumeration::GetValueName("Auto:1"), "1");
  EXPECT_EQ(TDeviceSettingsValueEnumeration::GetValueName("Auto"), "Auto");
}

TEST(LibMediaDeviceSettings, AddingValues) {
  struct TCase {
    const char* Kind;
    const char* Line;
    const char* Friendly;
    bool Added;
    const char* Group;  // where the value (or the group alone) is found
    const char* Name;
    const char* Text;  // GetStringValue
  };
  // A friendly path, when given, decides the group and the value name; otherwise the line's path
  // does. Empty string and enumeration values and a non-numeric integer are refused, though their
  // group is still made. An integer outside Min and Max is stored unchecked. A boolean takes the
  // true text when the value matches it ignoring case ("YES"), and the false text for anything
  // else.
  const TCase cases[] = {
      {"string", "Image.Title=", "", false, "Image", "", ""},
      {"integer", "Gain=12x", "Video.Gain", false, "Video", "", ""},
      {"integer", "Level=50", "", true, "", "Level", "50"},  // Min 0, Max 10: stored as it is
      {"integer", "Level=-7", "", true, "", "Level", "-7"},
      {"boolean", "Audio.Enabled=YES", "", true, "Audio", "Enabled", "yes"},
      {"boolean", "Audio.Enabled=maybe", "", true, "Audio", "Enabled", "no"},
      {"boolean", "Audio.Enabled=no", "", true, "Audio", "Enabled", "no"},
      {"string", "root.Title=Hall", "Camera.", false, "", "", ""},  // no value name: no group either
      {"string", "root.Title=Hall", "Camera.Name", true, "Camera", "Name", "Hall"},
      {"enumeration", "Exp.Mode=Auto", "", true, "Exp", "Mode", "Auto"},
      {"enumeration", "Exp.Mode=", "", false, "Exp", "", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Kind) + " " + c.Line + " / " + c.Friendly);
    TDeviceSettingsGroup root("");
    const std::string kind = c.Kind;
    TDeviceSettingsValue* value = nullptr;
    if (kind == "string") value = root.AddStringValue(c.Line, c.Friendly);
    if (kind == "integer") value = root.AddIntegerValue(c.Line, c.Friendly, 0, 10);
    if (kind == "boolean") value = root.AddBooleanValue(c.Line, c.Friendly, "yes", "no");
    if (kind == "enumeration") value = root.AddEnumerationValue(c.Line, c.Friendly, {"Auto", "Manual"});
    // An empty Group column means the value sits on the root itself.
    TDeviceSettingsGroup* group = *c.Group ? root.Groups[root.Groups.IndexOf(std::string_view(c.Group))].get() : &root;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(value != nullptr, c.Added);
    if (!c.Added) {
      // A refused line leaves no value anywhere in the tree, even where it made a group.
      EXPECT_FALSE(root.HasValues(true));
      continue;
    }
    EXPECT_EQ(group->Value(0), value);
    EXPECT_EQ(value->Name, c.Name);
    // FullQualifiedPath keeps the line's path even when the friendly path filed the value
    // elsewhere, and a lookup by that path still finds it, as with "root.Title" filed under
    // Camera.
    EXPECT_EQ(value->FullQualifiedPath, F::ExtractPath(c.Line));
    EXPECT_EQ(value->GetStringValue(), c.Text);
    EXPECT_EQ(root.GetValueByName(F::ExtractPath(c.Line)), value);
  }
}

TEST(LibMediaDeviceSettings, TreeLinesChangesAndCopies) {
  TDeviceSettingsGroup root("");
  auto* brightness = root.AddIntegerValue("Brightness=5", "", 0, 100);
  auto* a = root.AddStringValue("x.a=1", "image.A");
  auto* b = root.AddStringValue("x.b=2", "Image.B");
  auto* enabled = root.AddBooleanValue("Audio.In.Enabled=on", "", "on", "off");
  ASSERT_TRUE(brightness && a && b && enabled);
  // Group names match ignoring case and keep their first spelling.
  ASSERT_EQ(root.GroupCount(), 2);
  // "image" from "image.A" wins over "Image.B"; In sits below Audio, so only image and Audio count
  // as root groups.
  EXPECT_EQ(root.Group(0)->Name, "image");
  EXPECT_EQ(root.Group(0)->ValueCount(), 2);
  // An out-of-range index on either side returns null.
  EXPECT_EQ(root.Group(5), nullptr);
  EXPECT_EQ(root.Value(-1), nullptr);

  TDeviceSettingsRawValuesList all;
  all.SetSorted(false);
  root.GetRawValues(all, false);
  // Group lines come before the root's own values, and each is written under the path from its
  // original line, not its friendly path.
  EXPECT_EQ(Lines(all), (std::vector<std::string>{"x.a=1", "x.b=2", "Audio.In.Enabled=on", "Brightness=5"}));

  // Change propagation: a group's own event reports its values, the root's
  // child event every value below its own.
  struct TRecorder {
    std::vector<std::string> Seen;
    void Changed(TDeviceSettingsGroup& sender, TDeviceSettingsValue& value) {
      Seen.push_back(sender.Name + ":" + value.Name);
    }
  } own, child;
  root.OnValueChanged.Subscribe(TDeviceSettingsValueChangedEvent::Of<&TRecorder::Changed>(&own));
  root.OnChildValueChanged.Subscribe(TDeviceSettingsValueChangedEvent::Of<&TRecorder::Changed>(&child));
  enabled->SetValue(false);
  brightness->SetValue(40);
  // 101 is above Max 100, so SetValue refuses it, keeps 40 and raises nothing.
  EXPECT_FALSE(brightness->SetValue(101));
  b->SetValue("2");  // unchanged: no event
  // Both events name the root, whose name is empty, as sender: Brightness is the root's own value,
  // while Enabled sits two groups down.
  EXPECT_EQ(own.Seen, std::vector<std::string>{":Brightness"});
  EXPECT_EQ(child.Seen, std::vector<std::string>{":Enabled"});

  TDeviceSettingsRawValuesList changed;
  changed.SetSorted(false);
  // With true only changed values are written, and Brightness shows 40 because the refused 101
  // never landed.
  root.GetRawValues(changed, true);
  EXPECT_EQ(Lines(changed), (std::vector<std::string>{"Audio.In.Enabled=off", "Brightness=40"}));

  // A deep copy keeps kinds, flags and dependencies, and its own subscriptions.
  brightness->Dependencies.Add(TDeviceSettingsDependencyType::dtMaxValue, "50")
      ->Conditions.Add("Audio.In.Enabled", TDeviceSettingsDependencyConditionType::dctEqualValue, "on");
  TDeviceSettingsGroup copy("");
  copy.Assign(root);
  TDeviceSettingsRawValuesList copied;
  copied.SetSorted(false);
  copy.GetRawValues(copied, true);
  // The copy carries the changed flags too, so its changed-only lines match the source's.
  EXPECT_EQ(Lines(copied), Lines(changed));
  // Lookup by path ignores case, as "brightness" here and "x.A" below show.
  auto* copiedBrightness = dynamic_cast<TDeviceSettingsValueInteger*>(copy.GetValueByName("brightness"));
  ASSERT_NE(copiedBrightness, nullptr);
  EXPECT_EQ(copiedBrightness->Max, 100);
  ASSERT_EQ(copiedBrightness->Dependencies.Count(), 1);
  EXPECT_EQ(copiedBrightness->Dependencies[0]->Conditions[0]->ParamID, "Audio.In.Enabled");
  TRecorder copyChild;
  copy.OnChildValueChanged.Subscribe(TDeviceSettingsValueChangedEvent::Of<&TRecorder::Changed>(&copyChild));
  dynamic_cast<TDeviceSettingsValueString*>(copy.GetValueByName("x.A"))->SetValue("9");
  // The copy's value reports to the copy's own subscription, under the name "A" taken from the
  // friendly path.
  EXPECT_EQ(copyChild.Seen, std::vector<std::string>{":A"});

  // A value of another kind copies the base fields alone.
  TDeviceSettingsValueString text("t", "p", "v");
  // Across kinds only base fields such as Name are copied; the string's Value stays "v".
  text.Assign(*brightness);
  EXPECT_EQ(text.Name, "Brightness");
  EXPECT_EQ(text.Value, "v");
  // ClearChanged resets the flags through the whole tree, so the changed-only listing comes back
  // empty.
  root.ClearChanged();
  changed.Clear();
  root.GetRawValues(changed, true);
  EXPECT_EQ(changed.Count(), 0);
}

TEST(LibMediaDeviceSettings, RawValuesList) {
  TDeviceSettingsRawValuesList list;
  list.Add("Contrast=1");
  list.Add("Brightness=5");
  list.Add("Zoom=3");
  // The list sorts by default. IndexOf compares only the part before '=', ignoring case, so
  // "ZOOM=9" finds "Zoom=3".
  EXPECT_EQ(list.IndexOf("brightness"), 0);
  EXPECT_EQ(list.IndexOf("ZOOM=9"), 2);
  EXPECT_EQ(list.IndexOf("Gain"), -1);
  list.Add("Brightness=7");
  // A second Brightness line is kept beside the first rather than replacing it, so the line at
  // index 1 after sorting is still a Brightness line.
  EXPECT_EQ(Lines(list)[1].substr(0, 10), "Brightness");
  std::string full = "untouched";
  EXPECT_TRUE(list.GetFullItem("contrast", full));
  EXPECT_EQ(full, "Contrast=1");
  // On a miss GetFullItem returns false and leaves the output string as it was.
  EXPECT_FALSE(list.GetFullItem("Gain", full));
  EXPECT_EQ(full, "Contrast=1");

  // LoadList replaces the earlier lines and splits on either CRLF or LF. It keeps blank lines but
  // adds none for the trailing break, and in a sorted list the blank line comes first.
  list.LoadList("a=1\r\n\r\nb=2\n");
  EXPECT_EQ(Lines(list), (std::vector<std::string>{"", "a=1", "b=2"}));
  TDeviceSettingsRawValuesList unsorted;
  unsorted.SetSorted(false);
  unsorted.LoadList("b=2\r\n\r\na=1\nc");
  EXPECT_EQ(Lines(unsorted), (std::vector<std::string>{"b=2", "", "a=1", "c"}));
  // A line with no '=' is matched on its whole text, again ignoring case.
  EXPECT_EQ(unsorted.IndexOf("C"), 3);
}

}  // namespace
}  // namespace sentrova::media
