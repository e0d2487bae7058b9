/*
 * Tests the stored form of a plate reading, cutting the plate out of its picture, the real-time
 * monitor record, and the zone records and their sorted list. The expected stored bytes are built
 * entry by entry with the ParamBytes helpers, so a single entry can be left out to test required
 * fields and fallbacks. The crop tests encode a two-colour picture, point the reading's plate
 * corners at a rectangle, and check the size and colour of the decoded crop. The zone tests check
 * the key made from code and plate, the golden form of a movement record, and the sort orders and
 * IndexOf of TLPRZoneDBList.
 */
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/base/tests/TestFolders.h"
#include "lib/events/tests/ParamBytes.h"
#include "lib/media/codecs/UImageUtils.h"
#include "lib/media/codecs/UVideoDecoderIPP.h"
#include "lib/plates/ULPRData.h"
#include "lib/plates/ULPRLibrary.Readings.h"

namespace sentrova::plates {
namespace {

using namespace sentrova::events::test;
using sentrova::base::TCommParams;
using sentrova::base::TCommParamType;
namespace media = sentrova::media;

// The names and kinds of a set's parameters, in order.
std::vector<std::pair<std::string, TCommParamType>> Layout(const TCommParams& params) {
  std::vector<std::pair<std::string, TCommParamType>> out;
  for (int i = 0; i < params.GetCount(); ++i)
    out.emplace_back(params.GetParam(i)->Name(), params.GetParam(i)->GetParamType());
  return out;
}

// ---------------------------------------------------------------------------
// Stored readings

TLPRDBData StoredReading() {
  TLPRDBData r;
  r.Code = 7;
  r.DateTime = 45000.5;
  r.LicensePlateCode = "BR";
  r.LicensePlate = "ABC1234";
  r.Camera = "Gate";
  r.LicensePlateMetadata = {1, 2};
  r.JPEGImage = {0xFF, 0xD8};
  r.JPEGImagePresent = true;
  r.LPRConfiguration = "Entry";
  r.Country = "Brasil";
  r.PlateColor = 255;
  r.BackgroundColor = 65280;
  r.Latitude = -23.5f;
  r.Longitude = -46.25f;
  r.Category = "Staff";
  r.PlateLists = "VIP";
  r.LPRBridgeData = "{}";
  r.PlateOwner = "Ana";
  r.PlateRemarks = "ok";
  r.Speed = 42;
  r.VehicleType = "Car";
  r.VehicleModel = "Uno";
  r.Manufacturer = "Fiat";
  r.VehicleColor = 3;
  r.VehicleYear = "2010";
  r.ManualInputUser = "op";
  return r;
}

// The stored form of StoredReading, entry by entry.
std::vector<std::pair<std::string, TBytes>> StoredEntries() {
  std::vector<std::pair<std::string, TBytes>> entries;
  // Each entry keeps its name next to its bytes, so StoredBytesWithout can find and drop it.
  const auto add = [&](std::string_view name, std::uint8_t type, const TBytes& data) {
    entries.emplace_back(std::string(name), Entry(name, type, data));
  };
  add("Code", kInteger, IntData(7));
  add("DateTime", kDateTime, DoubleData(45000.5));
  add("LicensePlateCode", kString, TextData("BR"));
  add("LicensePlate", kString, TextData("ABC1234"));
  add("Camera", kString, TextData("Gate"));
  add("LicensePlateMetadata", kBytes, {1, 2});
  add("JPEGImage", kBytes, {0xFF, 0xD8});
  add("JPEGImagePresent", kBoolean, BoolData(true));
  add("LPRConfiguration", kString, TextData("Entry"));
  add("Country", kString, TextData("Brasil"));
  add("PlateColor", kInteger, IntData(255));
  add("BackgroundColor", kInteger, IntData(65280));
  add("Latitude", kSingle, SingleData(-23.5f));
  add("Longitude", kSingle, SingleData(-46.25f));
  add("Category", kString, TextData("Staff"));
  add("PlateLists", kString, TextData("VIP"));
  add("LPRBridgeData", kString, TextData("{}"));
  add("PlateOwner", kString, TextData("Ana"));
  add("PlateRemarks", kString, TextData("ok"));
  add("Speed", kInteger, IntData(42));
  add("VehicleType", kString, TextData("Car"));
  add("Manufacturer", kString, TextData("Fiat"));
  add("VehicleColor", kInteger, IntData(3));
  add("VehicleModel", kString, TextData("Uno"));
  add("VehicleYear", kString, TextData("2010"));
  add("ManualInputUser", kString, TextData("op"));
  return entries;
}

// The stored form without the entry of key.
TBytes StoredBytesWithout(std::string_view key = {}) {
  const auto entries = StoredEntries();
  TBytes body;
  std::uint32_t count = 0;
  for (const auto& [name, bytes] : entries) {
    if (name == key) continue;
    body.insert(body.end(), bytes.begin(), bytes.end());
    ++count;
  }
  return Cat({Header(count), body});
}

TEST(LibPlatesStoredReadings, GoldenBytes) {
  const TBytes expected = StoredBytesWithout();
  EXPECT_EQ(StoredReading().Serialize(), expected);

  TLPRDBData back;
  ASSERT_TRUE(back.Deserialize(expected));
  EXPECT_EQ(back, StoredReading());

  // Empty sets Code and the three colours to -1 and Speed to 0. Clear on a filled record must give
  // the same state.
  const TLPRDBData cleared = TLPRDBData::Empty();
  EXPECT_EQ(cleared.Code, -1);
  EXPECT_EQ(cleared.PlateColor, -1);
  EXPECT_EQ(cleared.BackgroundColor, -1);
  EXPECT_EQ(cleared.VehicleColor, -1);
  EXPECT_EQ(cleared.Speed, 0);
  TLPRDBData filled = StoredReading();
  filled.Clear();
  EXPECT_EQ(filled, cleared);
}

// Speed is a required number. Reading stops there: the fields written before it are filled, and
// VehicleType, written after it, keeps its old value.
TEST(LibPlatesStoredReadings, RequiredNumbersAndFallbacks) {
  // Without "Speed": false, the fields before it read, those after untouched.
  TLPRDBData r;
  r.VehicleType = "before";
  EXPECT_FALSE(r.Deserialize(StoredBytesWithout("Speed")));
  EXPECT_EQ(r.LicensePlate, "ABC1234");
  EXPECT_EQ(r.PlateRemarks, "ok");
  EXPECT_EQ(r.Speed, 0);
  EXPECT_EQ(r.VehicleType, "before");

  // A mistyped number fails the same way.
  TCommParams mistyped;
  // Code carried as a String counts as missing, so the read fails.
  mistyped.CreateStringParam("Code", "7");
  EXPECT_FALSE(r.Deserialize(mistyped.Serialize()));

  // Texts, bytes and the picture switch fall back to empty and False; the
  // record is not cleared first, but a fallback overwrites.
  for (const char* key : {"ManualInputUser", "JPEGImage", "JPEGImagePresent", "Camera"}) {
    TLPRDBData back = StoredReading();
    ASSERT_TRUE(back.Deserialize(StoredBytesWithout(key))) << key;
    TLPRDBData expected = StoredReading();
    if (std::string_view(key) == "ManualInputUser") expected.ManualInputUser.clear();
    if (std::string_view(key) == "JPEGImage") expected.JPEGImage.clear();
    if (std::string_view(key) == "JPEGImagePresent") expected.JPEGImagePresent = false;
    if (std::string_view(key) == "Camera") expected.Camera.clear();
    EXPECT_EQ(back, expected) << key;
  }

  // Empty input and a too-short input both fail.
  EXPECT_FALSE(r.Deserialize({}));
  EXPECT_FALSE(r.Deserialize({0x01, 0x05}));
}

// ---------------------------------------------------------------------------
// Plate crop

struct TBgr {
  // Fields in the byte order Picture writes each pixel: B, then G, then R.
  std::uint8_t B, G, R;
};
constexpr TBgr kGrey{128, 128, 128};
// Every channel differs from grey's 128 by 72 or 88, well over Near's tolerance of 24, so the two
// colours cannot be mistaken for each other.
constexpr TBgr kGreen{40, 200, 40};

// width x height, grey left of splitX and green from it, top-down rows.
TFastDIB Picture(int width, int height, int splitX) {
  // The negative height makes the bitmap top-down, so ScanLine(0) is the top row; each pixel takes
  // 3 bytes at 24 bits.
  TFastDIB dib(width, -height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const TBgr c = x >= splitX ? kGreen : kGrey;
      std::uint8_t* p = dib.ScanLine(y) + 3 * x;
      p[0] = c.B, p[1] = c.G, p[2] = c.R;
    }
  return dib;
}

bool Near(const TFastDIB& dib, int x, int y, TBgr c) {
  const std::uint8_t* p = dib.ScanLine(y) + 3 * x;
  // The tolerance of 24 per channel absorbs the JPEG encoding loss.
  return std::abs(p[0] - c.B) <= 24 && std::abs(p[1] - c.G) <= 24 && std::abs(p[2] - c.R) <= 24;
}

class LibPlatesPlateCrop : public ::testing::Test {
 protected:
  void SetUp() override {
    // The JPEG decoder registers itself when its unit is linked in.
    ASSERT_NE(media::TVideoDecoderJPEGIPP::StaticClass(), nullptr);
    // A 200 by 100 picture, grey for x below 150 and green from 150 on, is encoded into the
    // reading before each test.
    ASSERT_TRUE(media::EncodeDIBToJPEG(Picture(200, 100, 150), reading_.JPEGImage, -1, -1, false, 90));
    reading_.JPEGImagePresent = true;
  }
  // The crop of the reading with its plate corners around rect.
  TBytes CropOf(const TRect& rect) {
    // Starts from Empty metadata, so only the coordinates are set.
    TLPRLicensePlateMetadata metadata = TLPRLicensePlateMetadata::Empty();
    metadata.Coordinates = TLPRCoordinates::FromRect(rect);
    reading_.LicensePlateMetadata = metadata.Serialize();
    // The crop reads the reading's picture and metadata as they are at this point, including any
    // changes a test made.
    return reading_.MakePlateCropJPEG();
  }

  sentrova::base::testing::TTestRegistry registry_;
  TLPRDBData reading_;
};

TEST_F(LibPlatesPlateCrop, CutsThePlateOutOfThePicture) {
  TFastDIB crop;
  // Inside: a picture of the rectangle's size.
  TBytes jpeg = CropOf({40, 20, 120, 60});
  ASSERT_TRUE(media::DecodeFrameToDIB(jpeg, crop, media::TVideoDecoderType::vdJPEGIPP));
  EXPECT_EQ(crop.Width(), 80);
  EXPECT_EQ(crop.AbsHeight(), 40);
  EXPECT_TRUE(Near(crop, 10, 10, kGrey));

  // Half outside: the visible part, which is green.
  jpeg = CropOf({150, 50, 250, 150});
  ASSERT_TRUE(media::DecodeFrameToDIB(jpeg, crop, media::TVideoDecoderType::vdJPEGIPP));
  EXPECT_EQ(crop.Width(), 50);
  EXPECT_EQ(crop.AbsHeight(), 50);
  EXPECT_TRUE(Near(crop, 0, 0, kGreen));
  EXPECT_TRUE(Near(crop, 49, 49, kGreen));
}

TEST_F(LibPlatesPlateCrop, EmptyWithoutAPlateAreaOrPicture) {
  // A rectangle from x 40 to x 40 has no width.
  EXPECT_TRUE(CropOf({40, 20, 40, 60}).empty()) << "zero width";
  // x 300 to 400 starts beyond the picture's width of 200.
  EXPECT_TRUE(CropOf({300, 0, 400, 50}).empty()) << "wholly outside";
  // These bytes begin like a JPEG but do not decode.
  reading_.JPEGImage = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2};
  EXPECT_TRUE(CropOf({40, 20, 120, 60}).empty()) << "picture does not decode";
  reading_.LicensePlateMetadata.clear();
  EXPECT_TRUE(reading_.MakePlateCropJPEG().empty()) << "no metadata";
}

// ---------------------------------------------------------------------------
// Real-time monitor record

TEST(LibPlatesRealtimeMonitor, PlateListsTravelThroughTheHook) {
  TLPRRealtimeMonitorData data;
  data.DateTime = 45000.25;
  data.LicensePlate = "ABC1234";
  data.PlateLocation = TRect{1, 2, 3, 4};
  data.Speed = 61.5f;
  data.LPRBridgeData = "bridge";
  // Three pairs, one with a negative value, to check that the count and each pair survive.
  data.PlateLists = {{"A", 1}, {"B", 7}, {"C", -2}};
  data.VehicleType = "Car";
  data.Coordinates = TLatLngValues::Create(-23.5f, -46.25f);

  TCommParams params;
  ASSERT_TRUE(params.Deserialize(data.Serialize()));
  const auto layout = Layout(params);
  using enum TCommParamType;
  // The plate lists are written as an Integer count followed by one Bytes record per pair, between
  // LPRBridgeData and VehicleType.
  const std::vector<std::pair<std::string, TCommParamType>> hooked = {
      {"LPRBridgeData", ptString}, {"PlateListsCount", ptInteger}, {"PlateList0", ptBytes},
      {"PlateList1", ptBytes},     {"PlateList2", ptBytes},        {"VehicleType", ptString}};
  const auto at = std::find(layout.begin(), layout.end(), hooked.front());
  ASSERT_NE(at, layout.end());
  // Checked first so the window below cannot run past the end of the layout.
  ASSERT_LE(at + static_cast<std::ptrdiff_t>(hooked.size()), layout.end());
  EXPECT_EQ(std::vector(at, at + static_cast<std::ptrdiff_t>(hooked.size())), hooked);
  EXPECT_EQ(params.ReadIntegerParam("PlateListsCount"), 3);
  // Each pair is a nested set of two entries: a Key string and a Value integer.
  EXPECT_EQ(params.ReadBytesParam("PlateList1"),
            Cat({Header(2), Entry("Key", kString, TextData("B")), Entry("Value", kInteger, IntData(7))}));

  TLPRRealtimeMonitorData back;
  // The stale pair must be gone after the read, which shows the list is replaced rather than
  // appended to.
  back.PlateLists = {{"stale", 9}};
  ASSERT_TRUE(back.Deserialize(data.Serialize()));
  EXPECT_EQ(back, data);
}

// bytes with the first occurrence of from replaced by to.
TBytes Replaced(TBytes bytes, const TBytes& from, const TBytes& to) {
  const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  // Returns empty when from is not found; the caller asserts against that.
  if (at == bytes.end()) return {};
  const auto offset = at - bytes.begin();
  bytes.erase(at, at + static_cast<std::ptrdiff_t>(from.size()));
  bytes.insert(bytes.begin() + offset, to.begin(), to.end());
  return bytes;
}

TEST(LibPlatesRealtimeMonitor, PlateListCountFromOutsideIsBounded) {
  TLPRRealtimeMonitorData data;
  data.PlateLists = {{"Only", 5}};
  // Only the count is raised to the largest int32; the set still holds a single pair record.
  const TBytes forged = Replaced(data.Serialize(), Entry("PlateListsCount", kInteger, IntData(1)),
                                 Entry("PlateListsCount", kInteger, IntData(2147483647)));
  ASSERT_FALSE(forged.empty());
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(forged));

  TLPRRealtimeMonitorData back;
  ASSERT_TRUE(back.Deserialize(forged));
  // The read still succeeds. The pairs read are at least 2 and no more than the set's parameter
  // count, so the forged count does not set the size.
  ASSERT_GE(back.PlateLists.size(), 2u);
  EXPECT_LE(back.PlateLists.size(), static_cast<std::size_t>(params.GetCount()));
  EXPECT_EQ(back.PlateLists[0], (TLPRPlateListPair{"Only", 5}));
  // Index 1 has no PlateList1 parameter in the set, so that pair is default.
  EXPECT_EQ(back.PlateLists[1], TLPRPlateListPair{}) << "a pair the set lacks reads as empty";
}

// ---------------------------------------------------------------------------
// Zones

TEST(LibPlatesZones, ZoneKeyJoinsCodeAndPlate) {
  // The code and plate are joined with a single space; with an empty code the key is the plate
  // alone.
  EXPECT_EQ(MakeZonePlateKey("ABC", "1234"), "ABC 1234");
  EXPECT_EQ(MakeZonePlateKey("", "1234"), "1234");
}

// A zero exit time stands for a zone record with no recorded exit.
TLPRZoneDB Zone(std::string code, std::string plate, TDateTime in, TDateTime out = 0) {
  TLPRZoneDB z;
  z.LicensePlateCode = std::move(code);
  z.LicensePlate = std::move(plate);
  z.RecordIN.DateTime = in;
  z.RecordOUT.DateTime = out;
  return z;
}

std::vector<std::string> Keys(const TLPRZoneDBList& list) {
  std::vector<std::string> keys;
  for (const TLPRZoneDB& z : list) keys.push_back(MakeZonePlateKey(z.LicensePlateCode, z.LicensePlate));
  return keys;
}

TEST(LibPlatesZones, GoldenMovementRecord) {
  TLPRZoneMovementDB m;
  m.DateTime = 45000.5;
  m.LPRRecordNumber = 12;
  m.Camera = TQUID::CreateNew("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");
  m.CameraLatitude = 1.5f;
  m.CameraLongitude = -2.5f;
  m.LPRConfiguration = "Gate";
  // Six parameters, with DateTime written as a Double here.
  const TBytes expected = Cat({Header(6), Entry("DateTime", kDouble, DoubleData(45000.5)),
                               Entry("LPRRecordNumber", kInteger, IntData(12)),
                               Entry("Camera", kString, TextData("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d")),
                               Entry("CameraLatitude", kSingle, SingleData(1.5f)),
                               Entry("CameraLongitude", kSingle, SingleData(-2.5f)),
                               Entry("LPRConfiguration", kString, TextData("Gate"))});
  EXPECT_EQ(sentrova::base::TRecordSerialization::Serialize(m), expected);

  TLPRZoneDB z = Zone("A", "1", 1.0, 2.0);
  z.Reason = TLPRZoneHistoryReason::hrAutoCloseByMissing;
  z.RecordIN = m;
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(sentrova::base::TRecordSerialization::Serialize(z)));
  using enum TCommParamType;
  // The zone's Reason goes out as its identifier text, and RecordIN and RecordOUT as nested Bytes
  // records.
  EXPECT_EQ(Layout(params), (std::vector<std::pair<std::string, TCommParamType>>{
                                {"RecordINCode", ptInteger}, {"QUID", ptString}, {"LicensePlateCode", ptString},
                                {"LicensePlate", ptString}, {"Reason", ptString}, {"RecordIN", ptBytes},
                                {"RecordOUT", ptBytes}}));
  EXPECT_EQ(params.ReadStringParam("Reason"), "hrAutoCloseByMissing");
  // The nested RecordIN bytes equal the movement record's own golden form.
  EXPECT_EQ(params.ReadBytesParam("RecordIN"), expected);
}

TEST(LibPlatesZones, SortedByKeyCaseInsensitive) {
  TLPRZoneDBList list;
  // A new list sorts by license plate, ascending.
  EXPECT_EQ(list.SortField(), TLPRZoneDBList::TSortField::sfLicensePlate);
  EXPECT_EQ(list.SortType(), TLPRZoneDBList::TSortType::stAsc);
  for (const auto& z : {Zone("", "c9", 1), Zone("B", "2", 2), Zone("a", "1", 3), Zone("A", "3", 4), Zone("b", "1", 5)})
    list.Add(z);
  // Keys compare without regard to case, so a 1, A 3, b 1 and B 2 interleave.
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"a 1", "A 3", "b 1", "B 2", "c9"}));
  EXPECT_EQ(list.IndexOf("A", "1"), 0);
  EXPECT_EQ(list.IndexOf("b", "2"), 3);
  EXPECT_EQ(list.IndexOf("", "C9"), 4);
  // IndexOf builds a key from its arguments and compares keys, so plate "a 1" with no code finds
  // the key "a 1".
  EXPECT_EQ(list.IndexOf("", "a 1"), 0) << "the key, not its parts, is compared";
  EXPECT_EQ(list.IndexOf("X", "1"), -1);

  // The set reads back into a list sorted the same way.
  TLPRZoneDBList back;
  // Reading the set back gives the same order.
  ASSERT_TRUE(back.Deserialize(list.Serialize()));
  EXPECT_EQ(Keys(back), Keys(list));
  EXPECT_EQ(back[1], list[1]);
}

TEST(LibPlatesZones, SortByEntryTimeKeepsIndexOfWorking) {
  TLPRZoneDBList list;
  for (const auto& z : {Zone("", "A", 3), Zone("", "B", 1), Zone("", "C", 4), Zone("", "D", 2)}) list.Add(z);
  // Entry times A 3, B 1, C 4 and D 2 give C, A, D, B in descending order.
  list.Sort(TLPRZoneDBList::TSortField::sfDateTimeIN, TLPRZoneDBList::TSortType::stDesc);
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"C", "A", "D", "B"})) << "newest first";
  // IndexOf still finds every record under a sort that is not by key.
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.IndexOf("", list[i].LicensePlate), i);

  // New records go to their place under the current sort.
  list.Add(Zone("", "E", 2.5));
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"C", "A", "E", "D", "B"}));

  // Every exit time is 0, so the sort by exit time decides nothing; the key sort that follows
  // fixes the order.
  list.Sort(TLPRZoneDBList::TSortField::sfDateTimeOUT, TLPRZoneDBList::TSortType::stAsc);
  list.Sort(TLPRZoneDBList::TSortField::sfLicensePlate, TLPRZoneDBList::TSortType::stAsc);
  EXPECT_EQ(Keys(list), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  // Lower-case d finds D, since keys compare without regard to case.
  EXPECT_EQ(list.IndexOf("", "d"), 3);
}

TEST(LibPlatesZones, AddListCopiesEveryRecord) {
  TLPRZoneDBList source;
  // Sorting by entry time ascending keeps the order Z, Y, X from times 1, 2, 3.
  source.Sort(TLPRZoneDBList::TSortField::sfDateTimeIN, TLPRZoneDBList::TSortType::stAsc);
  for (const auto& z : {Zone("", "Z", 1), Zone("", "Y", 2), Zone("", "X", 3)}) source.Add(z);
  ASSERT_EQ(Keys(source), (std::vector<std::string>{"Z", "Y", "X"}));

  TLPRZoneDBList target;
  target.Sort(TLPRZoneDBList::TSortField::sfDateTimeIN, TLPRZoneDBList::TSortType::stAsc);
  target.Add(source);
  EXPECT_EQ(Keys(target), Keys(source));
  // Changing the target's first record leaves the source's untouched.
  target.Item(0).LicensePlate = "changed";
  EXPECT_EQ(source[0].LicensePlate, "Z") << "copies, not shared records";

  TLPRZoneDBList byKey;
  // A list with the default key sort places the same records as X, Y, Z.
  byKey.Add(source);
  EXPECT_EQ(Keys(byKey), (std::vector<std::string>{"X", "Y", "Z"}));
  // Adding a list to itself puts a second copy of each record next to the first.
  byKey.Add(byKey);
  EXPECT_EQ(Keys(byKey), (std::vector<std::string>{"X", "X", "Y", "Y", "Z", "Z"}));
}

}  // namespace
}  // namespace sentrova::plates
