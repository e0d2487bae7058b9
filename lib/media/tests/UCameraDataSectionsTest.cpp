/*
 * Checks each camera configuration section on its own: what it saves in each serialization mode,
 * what it reads from missing keys, and the helper methods it offers. A defaulted camera saved
 * section by section must match golden fixture files for each mode. Other tests cover read
 * defaults, round trips of changed values, and the image string form. The rest covers naming,
 * volume and playback-directory helpers, archiving paths, rights merging, privacy checks, and the
 * live-view manual-events text with its per-text cache.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lib/base/UFuncoes.h"
#include "lib/base/UTraducao.h"
#include "lib/events/UEventsLibrary.h"
#include "lib/media/cameras/UCameraData.h"
#include "lib/media/cameras/UCameraDataSections.h"
#include "lib/media/tests/CameraFixtures.h"

using namespace sentrova::media;
using sentrova::media::testing::FromFixture;
using sentrova::base::TCommParams;

namespace {

// A defaulted camera, saved section by section in record order.
struct TCamera : TCameraData {
  // Calls the section-by-section save with an empty prefix, so the top-level keys carry no leading
  // section name.
  void Save(TCommParams& p, TCameraDataSerializationMode m) const { SaveParams(p, "", m); }
};

}  // namespace

TEST(LibMediaCameraSections, DefaultedCameraSavesTheGoldenSetOfEachMode) {
  struct Case {
    const char* File;
    TCameraDataSerializationMode Mode;
    bool Relay;
    int Count;
  };
  // Each mode is compared with its fixture, entry count and bytes. Viewing without relay has three
  // more entries than with relay, because the direct connection also carries credentials.
  for (const Case& c : {Case{"full.txt", TCameraDataSerializationMode::cdsFull, true, 225},
                        Case{"view-relay.txt", TCameraDataSerializationMode::cdsView, true, 82},
                        Case{"view-direct.txt", TCameraDataSerializationMode::cdsView, false, 85},
                        Case{"filters.txt", TCameraDataSerializationMode::cdsFilters, true, 18}}) {
    SCOPED_TRACE(c.File);
    TCamera camera;
    camera.Streaming.Visualization.Relay = c.Relay;
    TCommParams saved;
    camera.Save(saved, c.Mode);
    int count = 0;
    const TCommParams expected = FromFixture(c.File, count);
    EXPECT_EQ(count, c.Count);
    EXPECT_EQ(saved.GetCount(), c.Count);
    EXPECT_EQ(saved.Serialize(), expected.Serialize());
  }
  TCommParams full;
  TCamera().Save(full, TCameraDataSerializationMode::cdsFull);
  // The total size depends on translated texts and the profile name, so it is only checked when
  // the built-in texts are in effect.
  if (sentrova::base::TranslateText("IDS_201000") == "Auto-Cura" && RecordingProfileName() == "Gravacao")
    EXPECT_EQ(full.Serialize().size(), 8685u);  // with the built-in texts
  TCommParams filters;
  TCamera().Save(filters, TCameraDataSerializationMode::cdsFilters);
  const TBytes bytes = filters.Serialize();
  EXPECT_EQ(bytes.size(), 559u);
  // The first five bytes fix the header of the serialized filter set.
  EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + 5), (TBytes{0x01, 0x12, 0x00, 0x00, 0x00}));
}

TEST(LibMediaCameraSections, DottedNamingAndRenamedKeys) {
  TCommParams p;
  // With dotted naming, each nested section adds its name and a dot to the key, giving
  // "General.Connection.Address".
  p.DottedParamNames = true;
  TCameraDataGeneral().SaveParams(p, "General", TCameraDataSerializationMode::cdsFull, false);
  EXPECT_TRUE(p.ParamExists("General.Connection.Address"));
  TCommParams m;
  TCameraDataMotionDetection().SaveParams(m, "", TCameraDataSerializationMode::cdsFull);
  EXPECT_TRUE(m.ParamExists("MinimumDuration"));
  EXPECT_FALSE(m.ParamExists("MinDuration"));
  TCommParams l;
  TCameraDataLens().SaveParams(l, "", TCameraDataSerializationMode::cdsView);
  EXPECT_TRUE(l.ParamExists("Data"));
}

TEST(LibMediaCameraSections, EmptySetReadsTheDefaults) {
  const TCommParams empty;
  TCamera zero;
  // Each field is set away from its default first, so the checks below prove that ReadParams
  // supplies the default for a missing key, not the constructor.
  zero.General.Model.clear();
  zero.General.Channel = 0;
  zero.General.Connection.Port = 0;
  zero.MotionDetection.EndInterval = 0;
  zero.Recording.Config.RecordingDays = 0;
  zero.Recording.SelfHealing.Bookmark.Activate = false;
  zero.PTZ.Home = 0;
  zero.IO.Input.PoolingInterval = 0;
  zero.IO.VPorts.DigitalPortState = 0;
  zero.Events.AudioDetection.High.DetectionTime = 0;
  zero.OperationalMaps.IconFilename.clear();
  zero.General.ReadParams(empty, "General");
  zero.MotionDetection.ReadParams(empty, "MotionDetection");
  zero.Recording.ReadParams(empty, "Recording");
  zero.PTZ.ReadParams(empty, "PTZ");
  zero.IO.ReadParams(empty, "IO");
  zero.Events.ReadParams(empty, "Events");
  zero.OperationalMaps.ReadParams(empty, "OperationalMaps");
  EXPECT_EQ(zero.General.Model, "3S Vision N1071");
  EXPECT_EQ(zero.General.Firmware, "1.01");
  EXPECT_EQ(zero.General.Channel, 1);
  EXPECT_TRUE(zero.General.Activate);
  EXPECT_EQ(zero.General.Connection.Port, 80);
  EXPECT_EQ(zero.General.Connection.Timeout, 30000);
  EXPECT_EQ(zero.General.Connection.Transport, TTransportType::ttAuto);
  EXPECT_EQ(zero.MotionDetection.EndInterval, 1500);
  EXPECT_EQ(zero.MotionDetection.Sensor.DetectionType, TTipoDeteccaoMovimento::tdmIncluir);
  EXPECT_EQ(zero.MotionDetection.Sensor.Sensitivity, 80);
  EXPECT_EQ(zero.MotionDetection.AutoDisable.PTZ.HoldoffTime, 3);
  EXPECT_EQ(zero.Recording.Config.RecordingType, TRecordingType::rtContinuous);
  EXPECT_EQ(zero.Recording.Config.RecordingDays, 30);
  EXPECT_TRUE(zero.Recording.SelfHealing.Bookmark.Activate);
  EXPECT_TRUE(zero.Recording.Archiving.WipeRecordings);
  EXPECT_EQ(zero.Recording.Archiving.WipeRecordingsDays, 2);
  EXPECT_EQ(zero.PTZ.Home, -1);
  EXPECT_EQ(zero.PTZ.PTZType, TPTZType::ptzInternal);
  EXPECT_EQ(zero.IO.Input.PoolingInterval, 2000);
  EXPECT_EQ(zero.IO.Input.Timeout, 10000);
  EXPECT_EQ(zero.IO.VPorts.DigitalPortState, 1);
  EXPECT_EQ(zero.Events.AudioDetection.High.DetectionTime, 1.0);
  EXPECT_EQ(zero.OperationalMaps.IconFilename, "Camera_3dRight_Blue.png");
}

TEST(LibMediaCameraSections, QuidOfAnotherLengthReadsEmptyAndScalesKeepTheirValues) {
  // Only a 16-byte QUID is taken; shorter or longer bytes leave it empty.
  for (std::size_t n : {15u, 16u, 17u}) {
    TCommParams p;
    p.CreateBytesParam("QUID", TBytes(n, 7));
    TCameraDataGeneral g;
    g.ReadParams(p, "");
    EXPECT_EQ(g.QUID.IsEmpty(), n != 16) << n;
  }
  const TCommParams empty;
  TCameraDataPTZJoystickAdjust defaulted;
  // A missing Delay reads its default of 200 even after being set to 5. A scale with no key keeps
  // its current value, so the zeroed PanScale stays 0 while IrisScale keeps its constructed 1 to
  // 80.
  defaulted.Delay = 5;
  defaulted.ReadParams(empty, "");
  EXPECT_EQ(defaulted.Delay, 200);
  EXPECT_EQ(defaulted.IrisScale.Min, 1);
  EXPECT_EQ(defaulted.IrisScale.Max, 80);
  TCameraDataPTZJoystickAdjust zeroed;
  zeroed.PanScale = TScale{};
  zeroed.ReadParams(empty, "");
  EXPECT_EQ(zeroed.PanScale.Max, 0);
}

TEST(LibMediaCameraSections, FullRoundTripKeepsChangedValues) {
  TCamera a;
  a.General.Name = "Cam1";
  a.General.Connection.Password = dossiva::base::TSafeString(std::string("s3cret"));
  a.General.Latitude.Value = -23.5f;
  a.Image.CodecFilters.Rotation = TVideoFrameMetadataImageFilterRotationType::ifr180;
  a.PTZ.Joystick.ZoomScale = TScale{3, 9};
  a.Privacy.PrivacyMode.Logic = TCameraPrivacyModeLogic::cpAllow;
  a.Events.AudioDetection.Low.DetectionTime = 2.5;
  TCommParams p;
  // Sections are read back with the same prefixes the full save used. This covers a password, a
  // negative float and several enums.
  a.Save(p, TCameraDataSerializationMode::cdsFull);
  TCamera b;
  b.General.ReadParams(p, "General");
  b.Image.ReadParams(p, "Image");
  b.PTZ.ReadParams(p, "PTZ");
  b.Privacy.ReadParams(p, "Privacy");
  b.Events.ReadParams(p, "Events");
  EXPECT_EQ(b.General.Name, "Cam1");
  EXPECT_EQ(b.General.Connection.Password.AsString(), "s3cret");
  EXPECT_EQ(b.General.Latitude.Value, -23.5f);
  EXPECT_EQ(b.Image.CodecFilters.Rotation, TVideoFrameMetadataImageFilterRotationType::ifr180);
  EXPECT_EQ(b.PTZ.Joystick.ZoomScale.Max, 9);
  EXPECT_EQ(b.Privacy.PrivacyMode.Logic, TCameraPrivacyModeLogic::cpAllow);
  EXPECT_EQ(b.Events.AudioDetection.Low.DetectionTime, 2.5);
}

TEST(LibMediaCameraSections, ImageText) {
  TCameraDataImage image;
  const std::string text = image.SaveStringParams();
  // Each item is its text prefixed by its length, as "7-ANI:255". An empty value still has its
  // key, as "4-FCD:".
  EXPECT_EQ(text,
            "5-AVE:05-AVD:05-AAZ:05-ACO:05-ABR:07-ANI:2555-EFI:05-EFO:05-EGR:05-EIN:05-ESH:05-EIS:25-EDE:05-FCO:0"
            "5-FCB:04-FCD:5-CRO:0");
  TCameraDataImage read;
  read.Attributes.Red = 9;
  EXPECT_TRUE(read.LoadStringParams(text));
  EXPECT_TRUE(read.IsDefault());
  // A value that is not a number still loads, and Red reads as 0.
  EXPECT_TRUE(read.LoadStringParams("5-AVE:x"));
  EXPECT_EQ(read.Attributes.Red, 0);
  // Crop data and bilinear stretch do not count against IsDefault, while Sharpen does. The crop
  // data must still survive the text round trip.
  image.Filters.Crop.Data = {1, 2, 250};
  image.Filters.Crop.BilinearStretch = true;
  EXPECT_TRUE(image.IsDefault());
  image.Filters.Sharpen = true;
  EXPECT_TRUE(read.LoadStringParams(image.SaveStringParams()));
  EXPECT_EQ(read.Filters.Crop.Data, image.Filters.Crop.Data);
  EXPECT_TRUE(read.Filters.Sharpen);
  EXPECT_FALSE(read.IsDefault());
}

TEST(LibMediaCameraSections, GeneralHelpers) {
  TCameraDataGeneral g;
  char volume = '?';
  struct Case {
    const char* Dir;
    char Letter;
    bool Ok;
    char Volume;
  };
  // A drive path gives its upper-case letter. A share path gives a backslash with false, and an
  // empty directory gives a space with false, leaving the out-letter unchanged.
  for (const Case& c : {Case{"d:\\rec", 'D', true, 'D'}, Case{"\\\\srv\\x", '\\', false, '\\'},
                        Case{"", ' ', false, '?'}}) {
    g.Directory = c.Dir;
    volume = '?';
    EXPECT_EQ(g.GetRecordingVolumeLetter(), c.Letter) << c.Dir;
    EXPECT_EQ(g.GetRecordingVolumeLetter(volume), c.Ok) << c.Dir;
    EXPECT_EQ(volume, c.Volume) << c.Dir;
  }
  g.Name = "Cam";
  // With both flags the description goes in brackets even when empty. With the first flag false
  // only the description is returned.
  EXPECT_EQ(g.GetNameDescription(true, true), "Cam ()");
  g.Description = "Door";
  EXPECT_EQ(g.GetNameDescription(false, true), "Door");
  EXPECT_EQ(g.GetNameDescription(true, true), "Cam (Door)");
  g.Directory.clear();
  EXPECT_EQ(g.PlaybackDirectories(), TStringArray{""});
  // Extra directories are trimmed, blanks are skipped, a trailing separator matching the path's
  // style is added, and a path already present is not added twice.
  g.AddExtraPlaybackDir("  ");
  EXPECT_EQ(g.ExtraPlaybackDirs, "");
  g.AddExtraPlaybackDir(" /srv/a ");
  g.AddExtraPlaybackDir("/srv/a/");
  g.AddExtraPlaybackDir("D:\\b");
  EXPECT_EQ(g.ExtraPlaybackDirs, "/srv/a/;D:\\b\\");
  // The recording directory always comes first, even when empty.
  EXPECT_EQ(g.PlaybackDirectories(), (TStringArray{"", "/srv/a/", "D:\\b\\"}));
  TCameraDataGeneral other = g;
  other.Name = "Else";
  // The name is not part of device identity, but the model is compared with its case.
  EXPECT_TRUE(g.IsSameDevice(other));
  other.Model = "3s vision n1071";
  EXPECT_FALSE(g.IsSameDevice(other));
}

TEST(LibMediaCameraSections, ViewWithRelayLeavesOutCredentials) {
  TCameraDataGeneralConnection c;
  c.Username = "u";
  TCommParams relay, direct;
  c.SaveParams(relay, "", TCameraDataSerializationMode::cdsView, true);
  c.SaveParams(direct, "", TCameraDataSerializationMode::cdsView, false);
  // With relay, viewing gets only the transport. Without it, the credentials are added for a
  // direct connection.
  EXPECT_EQ(relay.GetCount(), 1);
  EXPECT_TRUE(relay.ParamExists("Transport"));
  EXPECT_EQ(direct.GetCount(), 4);
  EXPECT_EQ(direct.ReadStringParam("Username"), "u");
}

TEST(LibMediaCameraSections, TypeTextsAndRotations) {
  EXPECT_EQ(MotionDetectionTypeToText(TMotionDetectionType::mdDevice), sentrova::base::TranslateText("IDS_201011"));
  // Values outside the known types and rtUnknown give an empty text.
  EXPECT_EQ(MotionDetectionTypeToText(static_cast<TMotionDetectionType>(9)), "");
  EXPECT_EQ(RecordingTypeToText(TRecordingType::rtUnknown), "");
  EXPECT_EQ(RecordingTypeToText(TRecordingType::rtMotion), sentrova::base::TranslateText("IDS_201004"));
  EXPECT_EQ(CameraMetadataTypeToText(TCameraMetadataType::cmAnalytics), sentrova::base::TranslateText("IDS_201007"));
  TCameraDataMotionDetectionAutoDisablePTZData ptz;
  EXPECT_EQ(ptz.GetExtendedColumnData(), sentrova::base::BoolToLocalizedText(false));
  ptz.DisableOnPTZOperation = ptz.DisableOnPTZPreset = true;
  // When both PTZ triggers are set, their texts are joined, followed by the holdoff time of 3.
  EXPECT_EQ(ptz.GetExtendedColumnData(), sentrova::base::TranslateText("IDS_201009") + ", " +
                                             sentrova::base::TranslateText("IDS_201010") + " - 3");
  using R = TVideoFrameMetadataImageFilterRotationType;
  using P = TVideoPostProcessingFilter;
  TCameraDataImageCodecFilters f;
  EXPECT_TRUE(f.GetVideoPostProcessingFilters().IsEmpty());
  // Each rotation maps to one post-processing filter and back to the same metadata rotation. No
  // rotation gives no filter.
  for (auto [r, p] : {std::pair{R::ifr90Clockwise, P::pfRotate90CW}, std::pair{R::ifr90CounterClockwise, P::pfRotate90CCW},
                      std::pair{R::ifr180, P::pfRotate180}}) {
    f.Rotation = r;
    EXPECT_EQ(f.GetVideoPostProcessingFilters(), TVideoPostProcessingFilters{p});
    EXPECT_EQ(f.ToVideoFrameImageFilterMetadata().Rotation, r);
  }
}

TEST(LibMediaCameraSections, ArchivingFolders) {
  using V = TCameraDataRecordingArchivingDirValidation;
  TCameraDataRecordingArchiving a;
  a.Directory = "";
  // With archiving off, any directory, even an empty one, passes.
  EXPECT_EQ(a.ValidateDirectory(), V::adOK);  // archiving off
  a.Activate = true;
  struct Case {
    const char* Dir;
    V Result;
  };
  // A root needs a drive letter or a leading slash and at least one named folder below it, so
  // "D:\\" and "/" fail and a relative "arch" is not a disk unit.
  for (const Case& c : {Case{"", V::adErrorNotSpecified}, Case{"\\\\srv\\share", V::adErrorNotDiskUnit},
                        Case{"D:\\", V::adErrorNoSubdirectory}, Case{"D:\\Arch", V::adOK}, Case{"/", V::adErrorNoSubdirectory},
                        Case{"//", V::adErrorNoSubdirectory}, Case{"/srv/arch", V::adOK}, Case{"arch", V::adErrorNotDiskUnit}}) {
    a.Directory = c.Dir;
    EXPECT_EQ(a.ValidateDirectory(), c.Result) << c.Dir;
  }
  const auto day = sentrova::base::EncodeDate(2024, 3, 5);
  // A trailing separator on the root must not double up. The path adds the date as year-month-day
  // and the camera name, and audio goes to an "Audio" folder below.
  for (const char* root : {"D:\\Arch", "D:\\Arch\\"}) {
    a.Directory = root;
    EXPECT_EQ(a.GetArchivingDirectory("Cam1", day, TMediaKind::mkAudio), "D:\\Arch\\2024-03-05\\Cam1\\Audio\\");
    EXPECT_EQ(a.GetArchivingDirectory("Cam1", day, TMediaKind::mkVideo), "D:\\Arch\\2024-03-05\\Cam1\\");
  }
  a.Directory = "/srv/arch";
  EXPECT_EQ(a.GetArchivingDirectory("Cam1", day, TMediaKind::mkVideo), "/srv/arch/2024-03-05/Cam1/");
  // Empty names, dot names and names holding either separator give an empty path rather than
  // leaving the dated folder.
  for (const char* bad : {"", "..", ".", "a\\b", "a/b"}) EXPECT_EQ(a.GetArchivingDirectory(bad, day, TMediaKind::mkVideo), "") << bad;
}

TEST(LibMediaCameraSections, MediaProfileNames) {
  TCameraDataStreaming s;
  // The recording profile name comes before the viewing one, joined by a comma.
  EXPECT_EQ(s.GetMediaProfileNames(), RecordingProfileName() + "," + ViewingProfileName());
  s.MediaProfiles.clear();
  EXPECT_EQ(s.GetMediaProfileNames(), "");
}

TEST(LibMediaCameraSections, GrantAndDenyRights) {
  TCameraDataRights own, from;
  own.PTZ.Users = "A";
  from.PTZ.Users = "A,B";
  from.Audio.Speak.UserGroups = "G";
  // Granting merges lists without repeating "A". Denying then removes every entry of the source,
  // including the "A" that was there first.
  own.GrantRights(from);
  EXPECT_TRUE(sentrova::base::DelimitedListHasItem(own.PTZ.Users, "B", ','));
  EXPECT_EQ(sentrova::base::SplitDelimited(own.PTZ.Users).size(), 2u);
  EXPECT_TRUE(sentrova::base::DelimitedListHasItem(own.Audio.Speak.UserGroups, "G", ','));
  own.DenyRights(from);
  EXPECT_FALSE(sentrova::base::DelimitedListHasItem(own.PTZ.Users, "A", ','));
  EXPECT_FALSE(sentrova::base::DelimitedListHasItem(own.Audio.Speak.UserGroups, "G", ','));
  TCommParams view;
  // Rights are left out of the viewing form entirely.
  own.SaveParams(view, "", TCameraDataSerializationMode::cdsView);
  EXPECT_EQ(view.GetCount(), 0);
}

TEST(LibMediaCameraSections, PrivacyHelpers) {
  TCameraDataPrivacyMaskDynamic d;
  // A blank filter accepts any class. Otherwise classes are lines split on CR LF and matched
  // ignoring case.
  d.ClassFilter = "  ";
  EXPECT_TRUE(d.ValidateClass("anything"));
  d.ClassFilter = "person\r\ncar";
  EXPECT_TRUE(d.ValidateClass("CAR"));
  EXPECT_TRUE(d.ValidateClass("Person"));
  EXPECT_FALSE(d.ValidateClass("truck"));
  TCameraDataPrivacyMask m;
  EXPECT_FALSE(m.HasMask());
  m.DynamicMask.Activate = true;
  EXPECT_TRUE(m.HasMask());
  TCameraDataPrivacyMode a, b;
  a.Users = "Ana,Bob";
  b.Users = "ana,BOB";
  // Privacy mode equality ignores the case of user names but compares the other fields exactly.
  EXPECT_TRUE(a == b);
  b.AutoDeactivateTime = 1;
  EXPECT_TRUE(a != b);
}

TEST(LibMediaCameraSections, LiveViewManualEvents) {
  TCameraDataEvents e;
  // With no events the text is a zero count. Text that is not compressed is treated the same way.
  EXPECT_EQ(e.MakeLiveViewManualEvents(), "4-CO:0");
  e.ManualEvents = "4-CO:1";  // not packed
  EXPECT_EQ(e.MakeLiveViewManualEvents(), "4-CO:0");
  using sentrova::base::JoinParamString;
  const std::string actions = "EA:" + sentrova::base::Base64EncodeBytes(sentrova::events::TEventActions{}.Serialize());
  // The viewing form keeps each event's name and description and drops its actions.
  e.ManualEvents = sentrova::base::CompressStrToBase64(JoinParamString(
      {"CO:2", "EV1:" + JoinParamString({"NO:Door", "DE:Opens", actions}),
       "EV2:" + JoinParamString({"NO:Gate", "DE:", actions})}));
  EXPECT_EQ(e.MakeLiveViewManualEvents(),
            JoinParamString({"CO:2", "EV1:" + JoinParamString({"NO:Door", "DE:Opens"}),
                             "EV2:" + JoinParamString({"NO:Gate", "DE:"})}));
  // The second event has no name: it is counted, empty.
  e.ManualEvents = sentrova::base::CompressStrToBase64(JoinParamString(
      {"CO:2", "EV1:" + JoinParamString({"NO:Door", "DE:Opens"}), "EV2:" + JoinParamString({"NO: ", "DE:x"})}));
  EXPECT_EQ(e.MakeLiveViewManualEvents(),
            JoinParamString({"CO:2", "EV1:" + JoinParamString({"NO:Door", "DE:Opens"}),
                             "EV2:" + JoinParamString({"NO:", "DE:"})}));
  e.ManualEvents.clear();
  TCommParams view;
  // The viewing save writes only the manual events, under the prefix joined directly to
  // "ManualEvents".
  e.SaveParams(view, "Events", TCameraDataSerializationMode::cdsView);
  EXPECT_EQ(view.GetCount(), 1);
  EXPECT_EQ(view.ReadStringParam("EventsManualEvents"), "4-CO:0");
}

TEST(LibMediaCameraSections, LiveViewManualEventsAreMadeOncePerText) {
  using sentrova::base::JoinParamString;
  auto packed = [](const char* name) {
    const std::string text = JoinParamString({"CO:1", "EV1:" + JoinParamString({"NO:" + std::string(name)})});
    return sentrova::base::CompressStrToBase64(text);
  };
  auto viewed = [](const TCameraDataEvents& e) {
    TCommParams view;
    e.SaveParams(view, "", TCameraDataSerializationMode::cdsView);
    return view.ReadStringParam("ManualEvents");
  };
  auto shown = [](const char* name) {
    return JoinParamString({"CO:1", "EV1:" + JoinParamString({"NO:" + std::string(name), "DE:"})});
  };
  TCameraDataEvents e;
  e.ManualEvents = packed("Door");
  // The second call must return the same text from the cache. Changing the source text must
  // rebuild it.
  EXPECT_EQ(viewed(e), shown("Door"));
  EXPECT_EQ(viewed(e), shown("Door"));
  const TCameraDataEvents copy = e;
  e.ManualEvents = packed("Gate");
  EXPECT_EQ(viewed(e), shown("Gate")) << "a changed text is made again";
  EXPECT_EQ(viewed(copy), shown("Door")) << "a copy keeps its own text";
  e = copy;
  EXPECT_EQ(viewed(e), shown("Door"));
  // SetDefaults must drop the cached text along with the events.
  e.SetDefaults();
  EXPECT_EQ(viewed(e), "4-CO:0");

  // The cache itself: made once per source, again when it changes; copies
  // share the last result.
  int made = 0;
  auto make = [&made] { return std::to_string(++made); };
  TDerivedTextCache cache;
  EXPECT_EQ(cache.Get("a", make), "1");
  EXPECT_EQ(cache.Get("a", make), "1");
  EXPECT_EQ(cache.Get("b", make), "2");
  const TDerivedTextCache copied = cache;
  // The copy answers from the result it shares with the original, so the maker still ran only
  // twice.
  EXPECT_EQ(copied.Get("b", make), "2");
  EXPECT_EQ(made, 2);
}

TEST(LibMediaCameraSections, ExtraParametersRoundTrip) {
  TCameraDataExtraParameters x;
  // The driver type and its parameters must survive a serialize and deserialize.
  AddExtraParameterDriver(x.ExtraParameters, 2, {TDeviceDriverExtraParameter::Create("k", "v")});
  TCameraDataExtraParameters y;
  ASSERT_TRUE(y.Deserialize(x.Serialize()));
  ASSERT_EQ(y.ExtraParameters.size(), 1u);
  EXPECT_EQ(y.ExtraParameters[0].DriverType, 2);
}
