// The media device catalogue, filled by a test loader with stand-in driver
// classes of every base that declare ports and parameters.
#include "lib/media/devices/UMediaDeviceModels.h"

#include <future>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/analytics/UTAnalyticsDriver.h"
#include "lib/base/UDebugger.h"
#include "lib/media/devices/UEdgeRecordingDriver.h"
#include "lib/media/devices/UEventsDriver.h"
#include "lib/media/devices/UIODriver.h"
#include "lib/media/devices/UPTZDriver.h"
#include "lib/media/devices/USettingsDriver.h"
#include "lib/media/drivers/UMediaDriverAudio.h"
#include "lib/media/drivers/UMediaDriverVideo.h"
#include "lib/plates/ULPRDriver.h"
#include "platform/messages/tests/Pump.h"

namespace sentrova::media {
namespace {

using sentrova::base::TDebuggerPresenceOverride;
using sentrova::base::TReadinessState;
using enum TVideoCompressionType;
using enum TMediaDeviceType;
constexpr auto kWaitLimit = dossiva::platform::messages::testing::kWaitLimit;

// Builds one port per type, each created with the same arguments 1 and true. Tests can therefore
// tell ports apart only by their type text.
TDeviceDriverExtraConnectionPortArray Ports(std::initializer_list<const char*> types) {
  TDeviceDriverExtraConnectionPortArray ports;
  for (const char* type : types) ports.push_back(TDeviceDriverExtraConnectionPort::Create(type, 1, true));
  return ports;
}
// Every parameter gets the value "v", so the merge tests compare parameter names only.
TDeviceDriverExtraParametersArray Params(std::initializer_list<const char*> names) {
  TDeviceDriverExtraParametersArray params;
  for (const char* name : names) params.push_back(TDeviceDriverExtraParameter::Create(name, "v"));
  return params;
}
// Appends ";" after each port type, so {"RTSP","HTTP"} gives "RTSP;HTTP;" and an empty array gives
// "". One string comparison then checks order, skipped duplicates and letter case together.
std::string PortTypes(const TDeviceDriverExtraConnectionPortArray& ports) {
  std::string out;
  for (const auto& port : ports) out += port.PortType + ";";
  return out;
}
// Encodes each driver entry as its numeric DriverType, ":", each parameter name followed by ",",
// then ";". For example, type 1 with Stream and Quality gives "1:Stream,Quality,;".
std::string ParamKinds(const TDeviceDriverExtraParameterDriverArray& drivers) {
  std::string out;
  for (const auto& driver : drivers) {
    out += std::to_string(driver.DriverType) + ":";
    for (const auto& param : driver.ExtraParameters) out += param.Parameter + ",";
    out += ";";
  }
  return out;
}

// Stand-in driver classes: only their class references are used.
#define DECLARES(ports, params)                                                     \
  static TDeviceDriverExtraConnectionPortArray GetExtraConnectionPorts() { return Ports ports; } \
  static TDeviceDriverExtraParametersArray GetExtraParameters() { return Params params; }

// Audio input class reached only through TVideoH264's GetGenericLinkableAudioDriver. Its
// "GENERIC_AUDIO" port lets the tests show that a linked generic audio driver adds no ports.
class TGenericAudio : public TMediaDriverAudioInput {
 public:
  DECLARES(({"GENERIC_AUDIO"}), ({"GenericAudio"}))
  SENTROVA_CLASS_INFO(TGenericAudio, TMediaDriverAudioInput)
};
// Audio input driver set directly on a firmware, which gives aitOwnDriver. The consistency test
// also puts it in the output slot, and the drivers list test uses it as a class that is not a
// video input driver.
class TOwnAudio : public TMediaDriverAudioInput {
 public:
  DECLARES(({"AUDIO"}), ({"AudioIn"}))
  SENTROVA_CLASS_INFO(TOwnAudio, TMediaDriverAudioInput)
};
// Declares two ports and names TGenericAudio as its linkable audio driver. Every H264 entry in the
// catalogue uses this class.
class TVideoH264 : public TMediaDriverVideoInput {
 public:
  DECLARES(({"RTSP", "HTTP"}), ({"Stream"}))
  static TDeviceDriverClass GetGenericLinkableAudioDriver() { return TGenericAudio::StaticClass(); }
  SENTROVA_CLASS_INFO(TVideoH264, TMediaDriverVideoInput)
};
// Its port "rtsp" and parameter "stream" differ from TVideoH264's only in letter case. The order
// in which the two video drivers are added therefore decides which spelling the merged lists keep.
// It names no generic audio driver.
class TVideoJPEG : public TMediaDriverVideoInput {
 public:
  DECLARES(({"rtsp", "MJPEG"}), ({"stream", "Quality"}))
  SENTROVA_CLASS_INFO(TVideoJPEG, TMediaDriverVideoInput)
};
// Audio output driver. The consistency test also puts it in the audio input slot to check that the
// wrong kind is rejected.
class TTalk : public TMediaDriverAudioOutput {
 public:
  DECLARES(({"TALK"}), ({"AudioOut"}))
  SENTROVA_CLASS_INFO(TTalk, TMediaDriverAudioOutput)
};
// Shares "HTTP" with TVideoH264 and "Relay" with TTestEvents. The merged port list drops the
// repeated port type, while the repeated parameter stays under each driver kind, as
// "4:Relay,;5:Events,Relay,;" shows.
class TTestIO : public TIODriver {
 public:
  DECLARES(({"IO", "HTTP"}), ({"Relay"}))
  SENTROVA_CLASS_INFO(TTestIO, TIODriver)
};
// Events driver whose supported event list is exactly {5, 7}.
class TTestEvents : public TEventsDriver {
 public:
  DECLARES(({"EVENTS"}), ({"Events", "Relay"}))
  static void GetSupportedEvents(TEventTypeArray& events) { events = {5, 7}; }
  SENTROVA_CLASS_INFO(TTestEvents, TEventsDriver)
};
// Settings driver, reported as driver kind 6 in the merged parameters.
class TTestSettings : public TSettingsDriver {
 public:
  DECLARES(({"SETTINGS"}), ({"Settings"}))
  SENTROVA_CLASS_INFO(TTestSettings, TSettingsDriver)
};
// Edge recording driver, kind 7 in the merged parameters.
class TTestEdge : public TEdgeRecordingDriver {
 public:
  DECLARES(({"EDGE"}), ({"Edge"}))
  SENTROVA_CLASS_INFO(TTestEdge, TEdgeRecordingDriver)
};
// Analytics driver, kind 8. It also fills the plate recognition slot in the wrong-kind check.
class TTestAnalytics : public sentrova::analytics::TAnalyticsDriver {
 public:
  DECLARES(({"ANALYTICS"}), ({"Analytics"}))
  SENTROVA_CLASS_INFO(TTestAnalytics, sentrova::analytics::TAnalyticsDriver)
};
// Plate recognition driver, kind 9 and the last kind in the merged lists.
class TTestLPR : public sentrova::plates::TLPRDriver {
 public:
  DECLARES(({"LPR"}), ({"LPR"}))
  SENTROVA_CLASS_INFO(TTestLPR, sentrova::plates::TLPRDriver)
};
// Declares a port and a parameter, yet the merged lists of a firmware holding it show neither.
class TTestPTZ : public TPTZDriver {
 public:
  DECLARES(({"PTZ"}), ({"PTZ"}))
  SENTROVA_CLASS_INFO(TTestPTZ, TPTZDriver)
};

// A firmware with every driver kind set.
void FillEveryDriver(TFirmwareInfo& firmware) {
  // Added before vcJPEG, so TVideoH264's spellings ("RTSP", "Stream") win over TVideoJPEG's
  // lower-case ones in the merged lists.
  firmware.MediaDrivers.Add(vcH264, TVideoH264::StaticClass());
  firmware.MediaDrivers.Add(vcJPEG, TVideoJPEG::StaticClass());
  // Sets both audio slots in one call. Under a debugger the call raises if both already hold the
  // same drivers, so it is made once on a fresh firmware.
  firmware.SetAudioDrivers(TOwnAudio::StaticClass(), TTalk::StaticClass());
  // 2 inputs and 0 outputs. Under a debugger SetIODriver raises when both counts are 0.
  // IOInputCount reads back 2 on a copied firmware.
  firmware.SetIODriver(TTestIO::StaticClass(), 2, 0);
  firmware.EventsDriver = TTestEvents::StaticClass();
  firmware.SettingsDriver = TTestSettings::StaticClass();
  firmware.EdgeRecordingDriver = TTestEdge::StaticClass();
  firmware.AnalyticsDriver = TTestAnalytics::StaticClass();
  firmware.LPRDriver = TTestLPR::StaticClass();
  firmware.PTZDriver = TTestPTZ::StaticClass();
}

// The test loader's catalogue (added out of order; SortModels orders it).
void LoadCatalogue(TMediaDeviceModelsManager& catalogue) {
  // AddModelData returns the new model for filling. The fourth argument is the text
  // LocateUPnPModel compares with a device's UPnP name, and an empty one is what a search with
  // maker, number and name all empty matches.
  TMediaDeviceModel* dome = catalogue.AddModelData(dtIPCamera, 37, "Axis Q6155-E", "AXIS Q6155-E");
  dome->VideoInputs = 1;
  // Firmware "5.1" carries every driver kind.
  FillEveryDriver(*dome->AddFirmwareData("5.1"));
  // "6.0" copies firmware 0 (the "5.1" entry) and adds an H264 resolution. As the last one added,
  // it is what LocateFirmwareOrLatest returns for an unknown version such as "7".
  dome->AddFirmwareData("6.0", *dome->GetFirmware(0))->Resolutions.Add({vcH264}, 1920, 1080, "hd");
  // Four video inputs make this model multi-channel and put it in the channel-2 list.
  TMediaDeviceModel* encoder = catalogue.AddModelData(dtVideoServer, 37, "Axis M7104", "");
  encoder->VideoInputs = 4;
  // Its only firmware, "1.0", is the one LocateMediaDeviceModelFirmware finds through the process
  // catalogue.
  encoder->AddFirmwareData("1.0")->MediaDrivers.Add(vcH264, TVideoH264::StaticClass());
  // Manufacturer 368 with no firmware at all. LocateMediaDeviceModelFirmware then returns false
  // with the model set and the firmware nil.
  TMediaDeviceModel* generic = catalogue.AddModelData(dtIPCamera, 368, "Generic RTSP", "");
  generic->VideoInputs = 1;
  // Eight inputs. Like the 4-input model, it is listed for channel filter 2 but not for filter 1.
  catalogue.AddModelData(dtNVR, 37, "Axis S3008", "S3008")->VideoInputs = 8;
  // The two code-8 models repeat the name tails of two code-37 models. This lets the UPnP rows
  // show that the device's own manufacturer is preferred.
  catalogue.AddModelData(dtIPCamera, 8, "ACTi Q6155", "")->VideoInputs = 1;
  catalogue.AddModelData(dtIPCamera, 8, "ACTi M7104", "")->VideoInputs = 1;
  // Sorts by name, so the code-8 "M7104" model becomes Models()[0].
  catalogue.SortModels();
  catalogue.CheckConsistency();
  // SetReady releases readers waiting for the load. The failing loads below show it also fails the
  // load on names equal without regard to case.
  catalogue.SetReady();
}

// Text-to-type conversion ignores case, and empty or unknown text gives dtAny. Type-to-text gives
// upper case, and "" for dtAny or an unlisted value such as 7.
TEST(LibMediaDeviceModels, TypeCodesAndManufacturers) {
  const struct {
    const char* Text;
    TMediaDeviceType Type;
  } types[] = {{"MEDIA_DEVICE", dtMediaDevice}, {"ip_camera", dtIPCamera}, {"Video_Server", dtVideoServer},
               {"DVR", dtDVR},                  {"nvr", dtNVR},            {"", dtAny},
               {"CAMERA", dtAny}};
  for (const auto& row : types) EXPECT_EQ(TextToMediaDeviceType(row.Text), row.Type) << row.Text;
  EXPECT_EQ(MediaDeviceTypeToText(dtIPCamera), "IP_CAMERA");
  EXPECT_EQ(MediaDeviceTypeToText(dtNVR), "NVR");
  EXPECT_EQ(MediaDeviceTypeToText(static_cast<TMediaDeviceType>(7)), "");
  EXPECT_EQ(MediaDeviceTypeToText(dtAny), "");

  // A set of the codes whose size equals kMediaManufacturerCount shows the codes are distinct. Its
  // ends show they span 1 to 368.
  std::set<int> codes;
  for (const TMediaManufacturer& row : kMediaManufacturers) {
    codes.insert(row.Code);
    EXPECT_EQ(GetMediaManufacturerName(row.Code), row.Name);
    EXPECT_FALSE(row.Name.empty()) << row.Code;
  }
  EXPECT_EQ(codes.size(), kMediaManufacturerCount);
  EXPECT_EQ(*codes.begin(), 1);
  EXPECT_EQ(*codes.rbegin(), 368);
  const struct {
    std::uint16_t Code;
    const char* Name;
    const char* Company;
  } rows[] = {{1, "2N", ""},
              {2, "360 Vision", ""},
              {17, "A-Linking", ""},
              {81, "Sentrova", "Sentrova - IP Surveillance System"},
              {169, "i-Pro", ""},
              {232, "ONVIF", "Open Network Video Interface Forum"},
              {347, "VLC Player", "VLC Player Media Drivers"},
              {367, "ZKTeco", ""},
              {368, "Generic", "Generic Media Drivers"}};
  for (const auto& row : rows) {
    EXPECT_EQ(GetMediaManufacturerName(row.Code), row.Name);
    // Indexing by Code - 1 relies on the table row for code N sitting at position N - 1.
    EXPECT_EQ(kMediaManufacturers[row.Code - 1].Company, row.Company);
  }
  // Codes just outside the table range (0 and 369) give an empty name rather than failing.
  EXPECT_EQ(GetMediaManufacturerName(0), "");
  EXPECT_EQ(GetMediaManufacturerName(369), "");
}

// Lists are ordered by width times height and filtered by compression, with "\r\n" after each
// entry. 720x1280 has the same area as 1280x720 and is placed before it.
TEST(LibMediaDeviceModels, ResolutionsAndStreams) {
  TVideoResolutionsList list;
  // An empty list gives "" as the data for any resolution text.
  EXPECT_EQ(list.GetResolutionData("640x480"), "");
  list.Add({vcH264, vcJPEG}, 1920, 1080, "full");
  list.Add({vcH264}, 640, 480, "vga");
  list.Add({vcH264, vcJPEG}, 1280, 720, "hd");
  list.Add({vcJPEG}, 720, 1280, "portrait");  // the area of 1280x720: before it
  EXPECT_EQ(list.GetResolutionsList(vcH264), "640x480\r\n1280x720\r\n1920x1080\r\n");
  EXPECT_EQ(list.GetResolutionsList(vcJPEG), "720x1280\r\n1280x720\r\n1920x1080\r\n");
  EXPECT_EQ(list.GetResolutionsList(vcH265), "");
  // The "x" separator matches in either case.
  ASSERT_NE(list.Locate("1280X720"), nullptr);
  EXPECT_EQ(list.Locate("1280X720")->Data, "hd");
  // Malformed text finds no entry, and GetResolutionData falls back to the first entry in sorted
  // order: 640x480's data "vga".
  for (const char* bad : {"1280*720", "1280x", "x720", "12a0x720", "1280x720p", ""}) {
    EXPECT_EQ(list.Locate(bad), nullptr) << bad;
    EXPECT_EQ(list.GetResolutionData(bad), "vga") << bad;
  }
  EXPECT_EQ(list.GetResolutionData("1920x1080"), "full");

  TVideoResolutionsList copy;
  copy.CopyFrom(list);
  // CompareWith is true after CopyFrom. Adding one entry, or changing one entry's Data only in
  // case, makes it false.
  EXPECT_TRUE(copy.CompareWith(list));
  copy.Add({vcH264}, 320, 240, "");
  EXPECT_FALSE(copy.CompareWith(list));
  TVideoResolutionsList changed;
  changed.Add({vcH264, vcJPEG}, 1920, 1080, "full");
  changed.Add({vcH264}, 640, 480, "VGA");  // Data compared exactly
  changed.Add({vcH264, vcJPEG}, 1280, 720, "hd");
  changed.Add({vcJPEG}, 720, 1280, "portrait");
  EXPECT_FALSE(changed.CompareWith(list));

  TVideoStreamsList streams;
  // vcH265 appears in both entries and gives 3, the first entry's count. A compression in no entry
  // gives -1.
  streams.Add({vcH264, vcH265}, 3);
  streams.Add({vcH265, vcJPEG}, 1);
  EXPECT_EQ(streams.GetSupportedStreams(vcH265), 3);
  EXPECT_EQ(streams.GetSupportedStreams(vcJPEG), 1);
  EXPECT_EQ(streams.GetSupportedStreams(vcMPEG4), -1);
}

TEST(LibMediaDeviceModels, DriversListAndFirmwareEntries) {
  TMediaDriversList drivers;
  drivers.Add(vcH264, TVideoJPEG::StaticClass());
  drivers.Add(vcJPEG, TVideoJPEG::StaticClass());
  // Adding an existing compression swaps in the new driver at the same index, so the count stays 2
  // and index 2 is out of range.
  drivers.Add(vcH264, TVideoH264::StaticClass());  // replaces, keeps its place
  ASSERT_EQ(drivers.Count(), 2);
  EXPECT_EQ(drivers.GetItem(0)->Compression, vcH264);
  EXPECT_EQ(drivers.GetItem(0)->Driver, TVideoH264::StaticClass());
  EXPECT_EQ(drivers.GetItem(2), nullptr);
  // The list resolves the video profile class of the H264 entry's driver, here TMediaProfileVideo.
  EXPECT_EQ(drivers.LocateCachedDriverVideoProfileClass(vcH264), TMediaProfileVideo::StaticClass());
  EXPECT_EQ(drivers.LocateDriver(vcMxPEG), nullptr);
  // A class that is no video input driver: raised, nothing changed.
  for (TDeviceDriverClass notVideo : {static_cast<TDeviceDriverClass>(TOwnAudio::StaticClass()), TDeviceDriverClass{}}) {
    try {
      // Both an audio class and an empty class raise this runtime_error. The assertion after the
      // loop shows the H264 entry is unchanged.
      drivers.Add(vcH264, notVideo);
      ADD_FAILURE();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Video profile function not found");
    }
  }
  EXPECT_EQ(drivers.LocateDriver(vcH264), TVideoH264::StaticClass());
  TMediaDriversList other;
  other.Add(vcJPEG, TVideoJPEG::StaticClass());
  // CompareWith needs the same compression-to-driver pairs in both lists, in any order: one
  // missing pair is enough to make it false.
  EXPECT_FALSE(other.CompareWith(drivers));
  other.Add(vcH264, TVideoH264::StaticClass());
  EXPECT_TRUE(other.CompareWith(drivers));  // order does not matter

  // Firmware entries: named without regard to case, else the latest; copies.
  TMediaDeviceModel model(dtIPCamera, 37, "Axis P1", "");
  // With no firmware there is no latest one either, so the result is nil.
  EXPECT_EQ(model.LocateFirmwareOrLatest("1.0"), nullptr);
  TFirmwareInfo* first = model.AddFirmwareData("1.0-Beta");
  FillEveryDriver(*first);
  first->Streams.Add({vcH264}, 2);
  // Reserved1 is never set here, so the 3 read back from the copy is the starting value; Reserved2
  // shows a set value is copied too.
  first->Reserved2 = 9;
  // Passing a source firmware copies its drivers, counts, streams and reserved fields under the
  // new version.
  TFirmwareInfo* second = model.AddFirmwareData("2.0", *first);
  // The name match ignores case. An unknown version returns the firmware added last.
  EXPECT_EQ(model.LocateFirmwareOrLatest("1.0-beta"), first);
  EXPECT_EQ(model.LocateFirmwareOrLatest("9"), second);
  // Lists versions in the order added, each followed by "\r\n". The descending form reverses that
  // order.
  EXPECT_EQ(model.GetFirmwaresList(), "1.0-Beta\r\n2.0\r\n");
  EXPECT_EQ(model.GetFirmwaresListDescending(), "2.0\r\n1.0-Beta\r\n");
  // The manufacturer name is looked up from code 37 in the manufacturer table.
  EXPECT_EQ(model.ManufacturerName(), "Axis");
  EXPECT_EQ(second->Version, "2.0");
  EXPECT_TRUE(second->MediaDrivers.CompareWith(first->MediaDrivers));
  EXPECT_EQ(second->LPRDriver, TTestLPR::StaticClass());
  EXPECT_EQ(second->IOInputCount, 2);
  EXPECT_EQ(second->Streams.GetSupportedStreams(vcH264), 2);
  EXPECT_EQ(second->Reserved1, 3);
  EXPECT_EQ(second->Reserved2, 9);
  // Compressions come from the media drivers in the order they were added.
  EXPECT_EQ(second->GetCompressions(), (TVideoCompressionTypes{vcH264, vcJPEG}));
  EXPECT_TRUE(second->IsValidCompression(vcJPEG));
  EXPECT_FALSE(second->IsValidCompression(vcH265));
}

TEST(LibMediaDeviceModels, ExtraPortsAndParametersOfAFirmware) {
  TFirmwareInfo full("1");
  FillEveryDriver(full);
  // Video drivers first (a port type or name already present, in any case,
  // skipped), then audio in and out, I/O, events, settings, edge recording,
  // analytics, plate recognition; the PTZ driver adds nothing.
  EXPECT_EQ(PortTypes(full.GetExtraConnectionPorts()),
            "RTSP;HTTP;MJPEG;AUDIO;TALK;IO;EVENTS;SETTINGS;EDGE;ANALYTICS;LPR;");
  // Driver kinds 1 to 9 appear in the order the comment above gives. Both video drivers merge
  // under kind 1, where "stream" is dropped as a case duplicate of "Stream" while "Quality" is
  // added.
  EXPECT_EQ(ParamKinds(full.GetExtraParameters()),
            "1:Stream,Quality,;2:AudioIn,;3:AudioOut,;4:Relay,;5:Events,Relay,;6:Settings,;7:Edge,;8:Analytics,;"
            "9:LPR,;");
  // Setting an audio input driver directly gives aitOwnDriver, even though TVideoH264 also names a
  // generic driver.
  EXPECT_EQ(full.GetAudioInputType(), TAudioInputType::aitOwnDriver);
  EXPECT_TRUE(full.EventSupport(7));
  EXPECT_FALSE(full.EventSupport(6));

  // Only the generic audio a video driver names: none of its ports; an I/O
  // driver without ports adds nothing either.
  TFirmwareInfo generic("2");
  // JPEG is added first here, so its "rtsp" and "stream" spellings are the ones kept.
  generic.MediaDrivers.Add(vcJPEG, TVideoJPEG::StaticClass());
  generic.MediaDrivers.Add(vcH264, TVideoH264::StaticClass());
  // With zero input and output counts, the I/O driver adds neither its ports nor its "Relay"
  // parameter, as the expected strings show.
  generic.SetIODriver(TTestIO::StaticClass(), 0, 0);
  // With no own audio input driver, a video driver's linked generic driver gives aitGeneric,
  // looked up per compression.
  EXPECT_EQ(generic.GetAudioInputType(), TAudioInputType::aitGeneric);
  EXPECT_EQ(generic.GetGenericAudioInputDriver(vcH264), TGenericAudio::StaticClass());
  EXPECT_FALSE(generic.HasGenericAudioInputDriver(vcJPEG));
  EXPECT_EQ(PortTypes(generic.GetExtraConnectionPorts()), "rtsp;MJPEG;HTTP;");
  EXPECT_EQ(ParamKinds(generic.GetExtraParameters()), "1:stream,Quality,;");
  // No events driver is set, so every event type is unsupported.
  EXPECT_FALSE(generic.EventSupport(5));

  TFirmwareInfo bare("3");
  // A firmware with no drivers has no audio type and empty merged lists.
  EXPECT_EQ(bare.GetAudioInputType(), TAudioInputType::aitNone);
  EXPECT_TRUE(bare.GetExtraConnectionPorts().empty());
  EXPECT_TRUE(bare.GetExtraParameters().empty());
}

TEST(LibMediaDeviceModels, LookupsOfALoadedCatalogue) {
  TMediaDeviceModelsManager catalogue;
  // ThreadedLoad runs the loader on another thread. CheckReady is asserted straight after, with no
  // wait in the test, so it must report only after the loader's SetReady.
  catalogue.ThreadedLoad([&catalogue] { LoadCatalogue(catalogue); });
  ASSERT_TRUE(catalogue.CheckReady());
  EXPECT_EQ(catalogue.Models()[0]->Name, "ACTi M7104");  // sorted

  // Model lookup ignores case but needs the whole name, as the "Axis Q6155" lookup giving nil
  // shows.
  TMediaDeviceModel* dome = catalogue.LocateModel("AXIS q6155-e");
  ASSERT_NE(dome, nullptr);
  EXPECT_EQ(catalogue.LocateFirmwareOrLatest("Axis Q6155-E", "7"), dome->GetFirmware(1));
  EXPECT_EQ(catalogue.LocateFirmwareOrLatest("Axis Q6155", "5.1"), nullptr);

  // Models lists: manufacturer, kind and channel filters.
  const struct {
    std::uint16_t Manufacturer;
    TMediaDeviceType Type;
    std::uint8_t Channels;
    bool Remove;
    const char* Expected;
  } lists[] = {{37, dtAny, 0, false, "Axis M7104\r\nAxis Q6155-E\r\nAxis S3008\r\n"},
               {37, dtAny, 0, true, "M7104\r\nQ6155-E\r\nS3008\r\n"},
               {37, dtAny, 1, true, "Q6155-E\r\n"},
               {37, dtAny, 2, true, "M7104\r\nS3008\r\n"},
               {37, dtNVR, 0, false, "Axis S3008\r\n"},
               {37, dtDVR, 0, false, ""},
               {368, dtAny, 0, true, "RTSP\r\n"},
               {99, dtAny, 0, false, ""}};
  // Remove strips the manufacturer's name and its space ("Generic RTSP" becomes "RTSP"). Channel
  // filter 1 keeps the 1-input model, and filter 2 keeps the 4- and 8-input ones. An unknown
  // manufacturer or an unmatched type gives "".
  for (const auto& row : lists)
    EXPECT_EQ(catalogue.GetModelsList(row.Manufacturer, row.Type, row.Channels, row.Remove), row.Expected)
        << row.Manufacturer << " " << int(row.Channels);

  // UPnP: equal names first (the UPnP name or the name without the maker),
  // then names containing one another; the device's manufacturer preferred.
  const struct {
    const char* Maker;
    const char* Number;
    const char* Name;
    const char* Expected;
  } upnp[] = {{"Axis", "", "axis q6155-e", "Axis Q6155-E"},
              {"Axis", "Q6155-E", "", "Axis Q6155-E"},
              {"ACTi", "", "Q6155", "ACTi Q6155"},
              {"Other", "", "Q6155", "ACTi Q6155"},  // equal beats contained: no second pass
              {"Axis", "", "M7104", "Axis M7104"},
              {"Other", "", "M7104", "ACTi M7104"},
              {"", "", "s3008", "Axis S3008"},
              {"Axis", "Q6155-E X", "", "Axis Q6155-E"},
              {"", "Q6155-E X", "", "ACTi Q6155"},
              {"Axis", "AXIS M7104 Video Encoder", "", "Axis M7104"},
              {"Generic", "", "", "Generic RTSP"},
              {"", "", "", "ACTi M7104"},  // both empty: the models with an empty UPnP name
              {"Axis", "P1", "Z9", "(none)"}};
  for (const auto& row : upnp) {
    // A nil result prints as "(none)". An unmatched maker falls back to all manufacturers. With
    // maker, number and name all empty, the first sorted model with an empty UPnP text is
    // returned.
    TMediaDeviceModel* found = catalogue.LocateUPnPModel(row.Maker, row.Number, row.Name);
    EXPECT_EQ(found ? found->Name : "(none)", row.Expected) << row.Maker << "/" << row.Number << "/" << row.Name;
  }
}

TEST(LibMediaDeviceModels, ConsistencyChecksRunOnlyUnderADebugger) {
  // Each case builds and sorts its own catalogue. The check must stay silent without a debugger
  // and raise a logic_error with exactly this text with one.
  const auto checkFails = [](const std::function<void(TMediaDeviceModelsManager&)>& add, const std::string& text) {
    TMediaDeviceModelsManager catalogue;
    add(catalogue);
    catalogue.SortModels();
    {
      // An inner scope ends the false override before the true one is made.
      TDebuggerPresenceOverride debugger(false);
      EXPECT_NO_THROW(catalogue.CheckConsistency());
    }
    TDebuggerPresenceOverride debugger(true);
    try {
      catalogue.CheckConsistency();
      ADD_FAILURE() << text;
    } catch (const std::logic_error& e) {
      EXPECT_EQ(e.what(), text);
    }
  };
  // Adds an IP camera of manufacturer 37 with one firmware "1" and returns that firmware, so a
  // case can put drivers on it.
  const auto camera = [](TMediaDeviceModelsManager& c, const char* name, std::int32_t inputs = 1) {
    TMediaDeviceModel* model = c.AddModelData(dtIPCamera, 37, name, "");
    model->VideoInputs = inputs;
    return model->AddFirmwareData("1");
  };
  // The duplicate is added after another name and must still be found once sorted.
  checkFails(
      [&](auto& c) {
        camera(c, "Axis B");
        camera(c, "Axis A");
        camera(c, "Axis A");
      },
      "Duplicated media device model: Axis A");
  // A model name must begin with the manufacturer's name in exact case.
  checkFails(
      [&](auto& c) {
        camera(c, "Axis A");
        camera(c, "axis B");
      },
             "Model axis B does not match the manufacturer name Axis");
  checkFails([&](auto& c) { camera(c, "Axis A  B"); }, "Model Axis A  B has double spaces on the name");
  checkFails([&](auto& c) { camera(c, "Axis A "); },
             "Model Axis A  has an invalid space at the end or beginning of the name");
  // The first camera is valid, so the reported fault comes only from the second camera's zero
  // inputs.
  checkFails(
      [&](auto& c) {
        camera(c, "Axis A");
        camera(c, "Axis B", 0);
      },
      "Model Axis B has no video input port");
  // Each row puts a driver of another kind into one slot. The first row also adds an H264 video
  // driver next to the misplaced audio input driver.
  const struct {
    void (*Set)(TFirmwareInfo&);
    const char* Prefix;
  } wrong[] = {
      {[](TFirmwareInfo& f) { f.MediaDrivers.Add(vcH264, TVideoH264::StaticClass()); f.AudioInputDriver = TTalk::StaticClass(); },
       "Audio input driver of model "},
      {[](TFirmwareInfo& f) { f.AudioOutputDriver = TOwnAudio::StaticClass(); }, "Audio output driver of model "},
      {[](TFirmwareInfo& f) { f.IODriver = TTestEvents::StaticClass(); }, "IO driver of model "},
      {[](TFirmwareInfo& f) { f.EventsDriver = TTestIO::StaticClass(); }, "Events driver of model "},
      {[](TFirmwareInfo& f) { f.SettingsDriver = TTestEdge::StaticClass(); }, "Settings driver of model "},
      {[](TFirmwareInfo& f) { f.EdgeRecordingDriver = TTestSettings::StaticClass(); },
       "Edge recording driver of model "},
      {[](TFirmwareInfo& f) { f.AnalyticsDriver = TTestLPR::StaticClass(); }, "Analytics driver of model "},
      {[](TFirmwareInfo& f) { f.LPRDriver = TTestAnalytics::StaticClass(); }, "LPR driver of model "},
      {[](TFirmwareInfo& f) { f.PTZDriver = TTestIO::StaticClass(); }, "PTZ driver of model "},
  };
  // Every message is the row's prefix, the model name and " is invalid".
  for (const auto& row : wrong)
    checkFails([&](auto& c) { row.Set(*camera(c, "Axis A")); }, std::string(row.Prefix) + "Axis A is invalid");
  // Every driver of its own kind passes.
  checkFails(
      [&](auto& c) {
        // With every slot holding its own kind, the only fault left is the second camera's zero
        // inputs.
        FillEveryDriver(*camera(c, "Axis A"));
        camera(c, "Axis B", 0);
      },
      "Model Axis B has no video input port");

  {
    // Without a debugger, neither setter raises on these inputs.
    TDebuggerPresenceOverride debugger(false);
    TFirmwareInfo firmware("1");
    EXPECT_NO_THROW(firmware.SetIODriver(TTestIO::StaticClass(), 0, 0));
    EXPECT_NO_THROW(firmware.SetAudioDrivers(nullptr, nullptr));
  }
  TDebuggerPresenceOverride debugger(true);
  TFirmwareInfo firmware("1");
  try {
    // Under a debugger, zero input and output counts raise, and the I/O slot stays nil.
    firmware.SetIODriver(TTestIO::StaticClass(), 0, 0);
    ADD_FAILURE();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "I/O driver set but no input or output port was set");
  }
  EXPECT_EQ(firmware.IODriver, nullptr);
  firmware.SetAudioDrivers(TOwnAudio::StaticClass(), TTalk::StaticClass());
  const struct {
    TDeviceDriverClass In, Out;
    const char* Text;
  } same[] = {{TOwnAudio::StaticClass(), TTalk::StaticClass(), "TOwnAudio,TTalk"},
              {nullptr, TTalk::StaticClass(), "TTalk"},
              {TOwnAudio::StaticClass(), nullptr, "TOwnAudio,"},
              {nullptr, nullptr, ""}};
  for (const auto& row : same) {
    // The slots are pre-set to exactly the drivers passed next. The message lists the class names
    // as input then output, joined by ",": a nil input gives just "TTalk", a nil output leaves the
    // trailing comma, and both nil give "".
    firmware.AudioInputDriver = row.In;
    firmware.AudioOutputDriver = row.Out;
    try {
      firmware.SetAudioDrivers(row.In, row.Out);
      ADD_FAILURE() << row.Text;
    } catch (const std::logic_error& e) {
      EXPECT_EQ(e.what(), "Why are you setting the same audio drivers as previous firmware? Drivers: " +
                              std::string(row.Text));
    }
  }
}

TEST(LibMediaDeviceModels, ReadersWaitForTheLoadAndNeverHangOnAFailedOrMissingOne) {
  // Readers that come before the load get the catalogue once SetReady ran.
  {
    TMediaDeviceModelsManager catalogue;
    std::promise<void> gate;
    // Started before any load exists, this reader must wait for it rather than answer from the
    // empty catalogue.
    auto early = std::async(std::launch::async, [&] { return catalogue.LocateModel("Axis M7104"); });
    // The loader blocks on the gate, so the second reader is sure to ask while loading is under
    // way.
    catalogue.ThreadedLoad([&catalogue, opened = gate.get_future().share()] {
      opened.wait();
      LoadCatalogue(catalogue);
    });
    auto during = std::async(std::launch::async, [&] { return catalogue.GetModelsList(368, dtAny, 0, false); });
    // Opening the gate lets the load reach SetReady. Both readers must then finish within
    // kWaitLimit and see the loaded data.
    gate.set_value();
    ASSERT_EQ(early.wait_for(kWaitLimit), std::future_status::ready);
    ASSERT_EQ(during.wait_for(kWaitLimit), std::future_status::ready);
    EXPECT_NE(early.get(), nullptr);
    EXPECT_EQ(during.get(), "Generic RTSP\r\n");
    // A second load would change what readers read.
    EXPECT_THROW(catalogue.ThreadedLoad([] {}), std::logic_error);
    EXPECT_EQ(catalogue.State(), TReadinessState::rsReady);
  }
  // A loader that raises, one that ends without SetReady, two equal names at
  // SetReady: readers get nothing at once.
  const struct {
    std::function<void(TMediaDeviceModelsManager&)> Load;
    const char* Error;
  } failing[] = {{[](TMediaDeviceModelsManager& c) {
                    c.AddModelData(dtIPCamera, 37, "Axis A", "");
                    // The loader's exception text becomes LoadError.
                    throw std::runtime_error("no drivers");
                  },
                  "no drivers"},
                 {[](TMediaDeviceModelsManager& c) { c.AddModelData(dtIPCamera, 37, "Axis A", ""); },
                  "The loader ended without making the catalogue ready"},
                 {[](TMediaDeviceModelsManager& c) {
                    c.AddModelData(dtIPCamera, 37, "Axis A", "");
                    // The names differ only in case and are rejected when SetReady runs.
                    c.AddModelData(dtIPCamera, 37, "AXIS A", "");
                    c.SetReady();
                  },
                  "Duplicates not allowed"}};
  for (const auto& row : failing) {
    TMediaDeviceModelsManager catalogue;
    catalogue.ThreadedLoad([&] { row.Load(catalogue); });
    // After a failed load, readers return at once with nil, "" or nil, instead of waiting.
    auto reader = std::async(std::launch::async, [&] { return catalogue.LocateModel("Axis A"); });
    ASSERT_EQ(reader.wait_for(kWaitLimit), std::future_status::ready);
    EXPECT_EQ(reader.get(), nullptr);
    EXPECT_EQ(catalogue.GetModelsList(37, dtAny, 0, false), "");
    EXPECT_EQ(catalogue.LocateUPnPModel("", "", ""), nullptr);
    EXPECT_EQ(catalogue.State(), TReadinessState::rsFailed);
    EXPECT_EQ(catalogue.LoadError(), row.Error);
  }
  // Two loads in a row: the second waits for the first, then refuses.
  {
    TMediaDeviceModelsManager catalogue;
    catalogue.ThreadedLoad([&catalogue] { LoadCatalogue(catalogue); });
    // Without waiting in between, the second load waits for the first and then refuses. The count
    // of 6 shows the models were added only once.
    EXPECT_THROW(catalogue.ThreadedLoad([&catalogue] { LoadCatalogue(catalogue); }), std::logic_error);
    EXPECT_EQ(catalogue.Models().Count(), 6);
    EXPECT_NE(catalogue.LocateModel("Generic RTSP"), nullptr);
  }
  // Destroyed while loading: waits for the loader.
  {
    std::promise<void> gate;
    std::atomic<bool> loaderDone{false};
    auto catalogue = std::make_unique<TMediaDeviceModelsManager>();
    // The loader stays blocked until the gate opens, so the catalogue is destroyed while loading.
    catalogue->ThreadedLoad([&, opened = gate.get_future().share()] {
      opened.wait();
      loaderDone = true;
    });
    auto destroyed = std::async(std::launch::async, [&] { catalogue.reset(); });
    gate.set_value();
    ASSERT_EQ(destroyed.wait_for(kWaitLimit), std::future_status::ready);
    // Destruction finished only after the loader ran to its end.
    EXPECT_TRUE(loaderDone);
  }
  // No loader at all: once the load-start grace has passed, readers answer at once.
  {
    // A zero grace period means no loader is waited for. The reader answers nil at once and the
    // state stays rsLoading.
    TMediaDeviceModelsManager catalogue(std::chrono::milliseconds(0));
    auto reader = std::async(std::launch::async, [&] { return catalogue.LocateModel("Axis A"); });
    ASSERT_EQ(reader.wait_for(kWaitLimit), std::future_status::ready);
    EXPECT_EQ(reader.get(), nullptr);
    EXPECT_EQ(catalogue.State(), TReadinessState::rsLoading);
  }
}

// The process's catalogue, as the media driver base finds its model in it.
TEST(LibMediaDeviceModels, LocateMediaDeviceModelFirmware) {
  TMediaDeviceModel* model = nullptr;
  TFirmwareInfo* firmware = nullptr;
  // Before InitializeMediaDeviceModels, the process catalogue is nil and lookups return false.
  ASSERT_EQ(MediaDeviceModels(), nullptr);  // start-up not run
  EXPECT_FALSE(LocateMediaDeviceModelFirmware("Axis M7104", "1.0", model, firmware));

  InitializeMediaDeviceModels();
  MediaDeviceModels()->ThreadedLoad([] { LoadCatalogue(*MediaDeviceModels()); });
  // Model names match without regard to case. Both out-parameters are set when a firmware of that
  // version exists.
  ASSERT_TRUE(LocateMediaDeviceModelFirmware("axis m7104", "1.0", model, firmware));
  EXPECT_EQ(model->Name, "Axis M7104");
  EXPECT_EQ(firmware->Version, "1.0");
  // Four video inputs make the model multi-channel.
  EXPECT_TRUE(model->IsMultiChannelDevice());
  // A model without firmware: False with the model set; an unknown one: both nil.
  EXPECT_FALSE(LocateMediaDeviceModelFirmware("Generic RTSP", "1", model, firmware));
  EXPECT_NE(model, nullptr);
  EXPECT_EQ(firmware, nullptr);
  EXPECT_FALSE(LocateMediaDeviceModelFirmware("Axis P1", "1.0", model, firmware));
  EXPECT_EQ(model, nullptr);
  // Finalizing returns the process catalogue to nil, as before start-up.
  FinalizeMediaDeviceModels();
  EXPECT_EQ(MediaDeviceModels(), nullptr);
}

}  // namespace
}  // namespace sentrova::media
