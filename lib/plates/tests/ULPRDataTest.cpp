/*
 * Tests for licence-plate readings: the plate metadata's serialized layout, its defaults and how
 * each key is read, reliability derived from per-character confidences, corner boxes and frame
 * crops, JPEG round-trips of whole readings, and lists of readings. Each test builds objects or
 * hand-made TCommParams sets, serializes or deserializes them, and checks both the success flag
 * and what was read before a failure. Picture, Near and Tip are shared helpers: a smooth test
 * frame, a lossy pixel comparison, and a character carrying only a confidence.
 */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Convert.h"
#include "lib/events/tests/ParamBytes.h"
#include "lib/plates/ULPRData.h"

namespace sentrova::plates {
namespace {

using namespace sentrova::events::test;

// A 64 x 48 picture of soft gradients (so a JPEG keeps it closely), bottom-up.
TFastDIB Picture() {
  // Channel values stay within a byte: at x = 63 the first is 40 + 126 = 166, and at y = 47 the
  // second is 60 + 141 = 201.
  TFastDIB dib(64, 48, 24);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      std::uint8_t* p = dib.ScanLine(y) + 3 * x;
      p[0] = static_cast<std::uint8_t>(40 + 2 * x), p[1] = static_cast<std::uint8_t>(60 + 3 * y), p[2] = 150;
    }
  return dib;
}

// Pixel (x, y) of a against (ax, ay) of b, within JPEG's tolerance.
bool Near(const TFastDIB& a, int x, int y, const TFastDIB& b, int bx, int by) {
  const std::uint8_t* p = a.ScanLine(y) + 3 * x;
  const std::uint8_t* q = b.ScanLine(by) + 3 * bx;
  // Each channel may differ by up to 12, because the frame passes through JPEG and does not come
  // back byte-exact.
  return std::abs(p[0] - q[0]) <= 12 && std::abs(p[1] - q[1]) <= 12 && std::abs(p[2] - q[2]) <= 12;
}

TLPRPlateChar Tip(std::int32_t confidence) {
  // Only Confidence is set; every other field keeps its default.
  TLPRPlateChar tip;
  tip.Confidence = confidence;
  return tip;
}

TEST(LibPlatesReadings, GoldenDefaultMetadata) {
  // The empty metadata serializes to a fixed 431 bytes, so any change to keys, their order or
  // default values shows up here.
  const TBytes bytes = TLPRLicensePlateMetadata::Empty().Serialize();
  EXPECT_EQ(bytes.size(), 431u);
  // The output must begin with a header announcing 18 entries, followed by "LicensePlate" holding
  // "-".
  const TBytes head = Cat({Header(18), Entry("LicensePlate", kString, TextData("-"))});
  ASSERT_GE(bytes.size(), head.size() + 9);
  EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + head.size()), head);
  // The raw bytes of the "CRD" entry header are compared as written, without decoding them.
  const TBytes crd = {3, 'C', 'R', 'D', 9, 0x65, 0, 0, 0};
  EXPECT_EQ(TBytes(bytes.begin() + head.size(), bytes.begin() + head.size() + crd.size()), crd);

  TCommParams params;
  ASSERT_TRUE(params.Deserialize(bytes));
  EXPECT_EQ(params.ReadBytesParam("CHR"), (TBytes{1, 1, 0, 0, 0, 2, 'C', 'O', 1, 4, 0, 0, 0, 0, 0, 0, 0}));
  const char* const keys[] = {"LicensePlate", "CRD", "BCK", "CLR", "TYP", "CHR", "COU", "SPD", "LBD",
                              "VCD", "VYR", "VTY", "MAN", "MANC", "VMD", "VMDC", "VCO", "VCOC"};
  // The 18 keys must appear in exactly this order; GetParam indexes by position.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(params.GetParam(i)->Name(), keys[i]);
  EXPECT_EQ(params.ReadIntegerParam("VCO"), -1);
  EXPECT_EQ(params.ParamType("MANC"), sentrova::base::TCommParamType::ptSingle);
}

TEST(LibPlatesReadings, Reliability) {
  struct TCase {
    std::vector<std::int32_t> Confidences;
    std::int32_t Plate;
    TLPRReliability Value;
    std::string Text;
  };
  // Plate confidence is the lowest tip confidence, or -1 with no tips. 69 gives ccLow, 90 gives
  // ccMedium and 91 gives ccHigh. The text holds one character per tip.
  const TCase cases[] = {
      {{95, 90, 70, 69}, 69, TLPRReliability::ccLow, "1123"},
      {{95, 90}, 90, TLPRReliability::ccMedium, "11"},
      {{95, 91}, 91, TLPRReliability::ccHigh, "11"},
      {{}, -1, TLPRReliability::ccNone, ""},
  };
  for (const auto& c : cases) {
    TLPRLicensePlateMetadata m = TLPRLicensePlateMetadata::Empty();
    std::int32_t sum = 0;
    for (auto conf : c.Confidences) {
      m.Tips.push_back(Tip(conf));
      sum += conf;
    }
    EXPECT_EQ(m.PlateConfidence(), c.Plate);
    EXPECT_EQ(m.ReliabilityValue(), c.Value);
    EXPECT_EQ(m.Reliability(), c.Text);
    EXPECT_EQ(m.GetTipsConfidenceSum(), sum);
    TLPRLicensePlateData reading(1.5, m);
    std::string text;
    // Even with no tips the reading reports success and yields the empty text.
    EXPECT_TRUE(reading.GetLicensePlateReliability(text));
    EXPECT_EQ(text, c.Text);
  }
}

TEST(LibPlatesReadings, CornersAndRectangles) {
  TLPRCoordinates c;
  c.X1 = 10, c.Y1 = 20, c.X2 = 110, c.Y2 = 25, c.X3 = 112, c.Y3 = 60, c.X4 = 8, c.Y4 = 55;
  TRect r;
  // GetRect returns the bounding box of the four corners: the smallest x is 8, the smallest y 20,
  // the largest x 112 and the largest y 60.
  EXPECT_TRUE(c.GetRect(r));
  EXPECT_EQ(r, (TRect{8, 20, 112, 60}));
  EXPECT_EQ(static_cast<TRect>(c), r);
  EXPECT_EQ(TLPRCoordinates::FromRect(r).GetRect(), r);

  TLPRLicensePlateData reading(1.0, Picture(), TLPRLicensePlateMetadata::Empty());
  // This rectangle has zero width (left and right are both 30), so the crop rectangle and the crop
  // bitmap both fail.
  reading.Metadata.Coordinates = TLPRCoordinates::FromRect({30, 10, 30, 40});
  EXPECT_FALSE(reading.GetLicensePlateCropRect(r));
  TFastDIB crop(2, 2, 24);
  EXPECT_FALSE(reading.GetLicensePlateCropBitmap(crop));

  // Half outside the frame: the visible part.
  reading.Metadata.Coordinates = TLPRCoordinates::FromRect({40, 30, 80, 60});
  // The 64 x 48 frame clips {40, 30, 80, 60} to a visible width of 64 - 40 = 24 and a height of 48
  // - 30 = 18.
  ASSERT_TRUE(reading.GetLicensePlateCropBitmap(crop));
  EXPECT_EQ(crop.Width(), 24);
  EXPECT_EQ(crop.AbsHeight(), 18);
  // Crop row 0 matches frame row 30 and crop row 17 matches frame row 47, each starting at byte 3
  // * 40 of the frame row.
  EXPECT_EQ(0, std::memcmp(crop.ScanLine(0), reading.Frame.ScanLine(30) + 3 * 40, 3 * 24));
  EXPECT_EQ(0, std::memcmp(crop.ScanLine(17), reading.Frame.ScanLine(47) + 3 * 40, 3 * 24));
  // Wholly outside: nothing, the buffer untouched.
  reading.Metadata.Coordinates = TLPRCoordinates::FromRect({64, 0, 90, 20});
  EXPECT_FALSE(reading.GetLicensePlateCropBitmap(crop));
  // The failed crop leaves the 24-wide buffer from the previous call as it was.
  EXPECT_EQ(crop.Width(), 24);
}

TEST(LibPlatesReadings, MetadataReadsOverDefaults) {
  // No "LicensePlate": the empty text, so the reading is empty.
  TLPRLicensePlateMetadata m;
  TCommParams noPlate;
  noPlate.CreateIntegerParam("SPD", 80);
  // Keys that are absent fall back to defaults, for example Color = -1, while the "SPD" that is
  // present is read.
  ASSERT_TRUE(m.Deserialize(noPlate.Serialize()));
  EXPECT_EQ(m.LicensePlate, "");
  EXPECT_TRUE(m.IsEmpty());
  EXPECT_EQ(m.Speed, 80);
  EXPECT_EQ(m.Color, -1);
  EXPECT_TRUE(m.Tips.empty());
  EXPECT_EQ(m.VehicleCoordinates, TLPRCoordinates{});

  // Three tips announced, one present: three tips, the others all zero.
  TLPRPlateChar first = Tip(88);
  first.Code = 'A';
  TCommParams tips;
  tips.CreateIntegerParam("CO", 3);
  tips.CreateBytesParam("CHR1", first.Serialize());
  TCommParams three;
  three.CreateBytesParam("CHR", tips.Serialize());
  // "CO" sets the number of tips. "CHR1" fills the first one and the missing "CHR2" and "CHR3"
  // leave zeroed tips.
  ASSERT_TRUE(m.Deserialize(three.Serialize()));
  ASSERT_EQ(m.Tips.size(), 3u);
  EXPECT_EQ(m.Tips[0].Code, 'A');
  EXPECT_EQ(m.Tips[0].Confidence, 88);
  EXPECT_EQ(m.Tips[2].Confidence, 0);

  // A tip whose corners are no parameter set fails the metadata.
  TCommParams badTip;
  badTip.CreateBytesParam("CRD", TBytes{7, 7, 7});
  TCommParams badTips;
  badTips.CreateIntegerParam("CO", 1);
  badTips.CreateBytesParam("CHR1", badTip.Serialize());
  TCommParams bad;
  bad.CreateBytesParam("CHR", badTips.Serialize());
  // A failure inside a nested tip fails the whole metadata.
  EXPECT_FALSE(m.Deserialize(bad.Serialize()));

  // A count far above what the block's bytes could carry: false, no tips.
  TCommParams huge;
  huge.CreateIntegerParam("CO", 2147483647);
  TCommParams hugeSet;
  hugeSet.CreateBytesParam("CHR", huge.Serialize());
  // A count of 2147483647 is rejected rather than used to size the tip list, and the tips end up
  // empty.
  EXPECT_FALSE(m.Deserialize(hugeSet.Serialize()));
  EXPECT_TRUE(m.Tips.empty());

  // Everything round-trips, vehicle corners apart from plate corners.
  TLPRLicensePlateMetadata full = TLPRLicensePlateMetadata::Empty();
  full.LicensePlate = "ABC1D23";
  full.Coordinates = TLPRCoordinates::FromRect({1, 2, 3, 4});
  full.VehicleCoordinates = TLPRCoordinates::FromRect({10, 20, 300, 400});
  full.Tips = {Tip(99), Tip(71)};
  full.Make = TLPRValueWithConfidence<std::string>::Create("Fiat", 0.75f);
  full.VehicleColor = TLPRValueWithConfidence<std::int32_t>::Create(3, 0.5f);
  full.Model = TLPRValueWithConfidence<std::string>::Create("Uno", 0.25f);
  full.VehicleYear = "2012";
  full.LPRBridgeDataJSON = R"({"data":[]})";
  TLPRLicensePlateMetadata back;
  // Serializing and then deserializing must keep the plate and vehicle corners apart, keep the
  // value-and-confidence pairs, and keep the bridge JSON text.
  ASSERT_TRUE(back.Deserialize(full.Serialize()));
  EXPECT_EQ(back.LicensePlate, "ABC1D23");
  EXPECT_EQ(back.Coordinates, full.Coordinates);
  EXPECT_EQ(back.VehicleCoordinates, full.VehicleCoordinates);
  ASSERT_EQ(back.Tips.size(), 2u);
  EXPECT_EQ(back.Tips[1].Confidence, 71);
  EXPECT_EQ(back.Make, full.Make);
  EXPECT_EQ(back.VehicleColor, full.VehicleColor);
  EXPECT_EQ(back.Model, full.Model);
  EXPECT_EQ(back.VehicleYear, "2012");
  EXPECT_EQ(back.LPRBridgeDataJSON, full.LPRBridgeDataJSON);

  // A "CRD" that is no parameter set fails before anything nested is read.
  TCommParams badCorners;
  badCorners.CreateStringParam("LicensePlate", "X");
  badCorners.CreateBytesParam("CRD", TBytes{1});
  // "LicensePlate" is read before "CRD" is parsed, so it already holds "X" when the load fails.
  EXPECT_FALSE(m.Deserialize(badCorners.Serialize()));
  EXPECT_EQ(m.LicensePlate, "X");

  // The vehicle corners are read before the tips: a damaged "VCD" with valid
  // tips fails with the plate corners read and no tips.
  TCommParams written;
  // This set supplies valid nested "CRD", "CHR" and "VCD" blocks taken from a good serialization.
  written.Deserialize(full.Serialize());
  TCommParams damaged;
  damaged.CreateStringParam("LicensePlate", "ABC1D23");
  damaged.CreateBytesParam("CRD", written.ReadBytesParam("CRD"));
  damaged.CreateBytesParam("CHR", written.ReadBytesParam("CHR"));
  damaged.CreateIntegerParam("SPD", 90);
  damaged.CreateBytesParam("VCD", TBytes{1, 2});
  // "VCD" is parsed after "CRD" and before "CHR", so the load stops with the plate corners set and
  // the tips still empty.
  EXPECT_FALSE(m.Deserialize(damaged.Serialize()));
  EXPECT_EQ(m.Coordinates, full.Coordinates);
  EXPECT_TRUE(m.Tips.empty());
  EXPECT_EQ(m.Speed, 90);  // plain values are read first
  // The same tips block with valid vehicle corners reads both tips.
  TCommParams valid;
  valid.CreateBytesParam("CHR", written.ReadBytesParam("CHR"));
  valid.CreateBytesParam("VCD", written.ReadBytesParam("VCD"));
  // A set holding only "CHR" and "VCD" succeeds, so the other keys are not required for success.
  ASSERT_TRUE(m.Deserialize(valid.Serialize()));
  EXPECT_EQ(m.Tips.size(), 2u);
  EXPECT_EQ(m.VehicleCoordinates, full.VehicleCoordinates);
}

TEST(LibPlatesReadings, BridgeDataValues) {
  TLPRLicensePlateMetadata m;
  // An empty JSON string yields no text.
  EXPECT_EQ(m.LPRBridgeDataValues(), "");
  m.LPRBridgeDataJSON = R"({"data":[{"key":"a","value":"1"}]})";
  // Each "data" entry becomes "key: value" followed by CR LF.
  EXPECT_EQ(m.LPRBridgeDataValues(), "a: 1\r\n");
  m.LPRBridgeDataJSON = R"({"data":[{"key":"n","value":5},{"value":"v"}]})";
  // A numeric value is written as its number. A missing key leaves an empty name before the colon.
  EXPECT_EQ(m.LPRBridgeDataValues(), "n: 5\r\n: v\r\n");
  m.LPRBridgeDataJSON = "null";
  // A JSON null is treated like no data.
  EXPECT_EQ(m.LPRBridgeDataValues(), "");
  for (const char* text : {"[1]", "not json", "\"text\""}) {
    m.LPRBridgeDataJSON = text;
    // A top-level array, text that is not JSON, or a bare string each throw EConvertError.
    EXPECT_THROW(m.LPRBridgeDataValues(), dossiva::base::EConvertError) << text;
  }
}

TEST(LibPlatesReadings, ReadingRoundTripAndRequiredKeys) {
  TLPRLicensePlateMetadata m = TLPRLicensePlateMetadata::Empty();
  m.LicensePlate = "XYZ9876";
  TLPRLicensePlateData reading(45000.25, Picture(), m);
  reading.EngineProperties.AnalyzePlateColors = true;
  // The reading's own LicensePlate is taken from the metadata it was built with.
  EXPECT_EQ(reading.LicensePlate, "XYZ9876");

  TLPRLicensePlateData back;
  ASSERT_TRUE(back.Deserialize(reading.Serialize()));
  EXPECT_EQ(back.DateTime, 45000.25);
  EXPECT_EQ(back.LicensePlate, "XYZ9876");
  EXPECT_EQ(back.Metadata.LicensePlate, "XYZ9876");
  EXPECT_TRUE(back.EngineProperties.AnalyzePlateColors);
  ASSERT_EQ(back.Frame.Width(), 64);
  ASSERT_EQ(back.Frame.AbsHeight(), 48);
  EXPECT_EQ(back.Frame.BitsPerPixel(), 24);
  // The corners and the centre are checked with Near because the frame is stored as JPEG.
  for (const auto& [x, y] : {std::pair{0, 0}, {63, 0}, {32, 24}, {0, 47}, {63, 47}})
    EXPECT_TRUE(Near(back.Frame, x, y, reading.Frame, x, y)) << x << "," << y;

  // A reading without a picture round-trips too, and drops an older frame.
  TLPRLicensePlateData frameless(2.0, m);
  EXPECT_TRUE(frameless.JPEGData().empty());
  // Loading a reading without a frame clears the frame that `back` held from the earlier load.
  ASSERT_TRUE(back.Deserialize(frameless.Serialize()));
  EXPECT_TRUE(back.Frame.IsEmpty());

  // A copy is a copy.
  const TLPRLicensePlateData copy(reading);
  EXPECT_EQ(copy.Frame.Width(), 64);
  // The copy's pixel bytes must equal the source's across the full buffer size.
  EXPECT_EQ(0, std::memcmp(copy.Frame.Pixels(), reading.Frame.Pixels(), reading.Frame.SizeInBytes()));
  EXPECT_EQ(copy.Metadata.LicensePlate, "XYZ9876");

  // A JPEG that does not decode fails the load.
  TCommParams damaged;
  damaged.CreateDateTimeParam("DateTime", 1);
  damaged.CreateBytesParam("JPEGData", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2});
  damaged.CreateStringParam("LicensePlate", "A");
  damaged.CreateBytesParam("Metadata", m.Serialize());
  damaged.CreateBytesParam("EngineProperties", reading.EngineProperties.Serialize());
  // Bytes that do not decode as an image make LoadParams return false, even though all keys are
  // present.
  EXPECT_FALSE(back.LoadParams(damaged));

  // Without "EngineProperties": false, the keys before it read.
  TCommParams missing;
  missing.CreateDateTimeParam("DateTime", 1);
  missing.CreateBytesParam("JPEGData", {});
  missing.CreateStringParam("LicensePlate", "A");
  missing.CreateBytesParam("Metadata", m.Serialize());
  // With "EngineProperties" missing the load fails, but keys earlier in the sequence, such as
  // "LicensePlate", are already stored.
  EXPECT_FALSE(back.LoadParams(missing));
  EXPECT_EQ(back.LicensePlate, "A");
}

TEST(LibPlatesReadings, ListKeepsItemsBeforeADamagedOne) {
  TLPRLicensePlateDataList list;
  for (const char* plate : {"AAA1111", "BBB2222"}) {
    TLPRLicensePlateMetadata m = TLPRLicensePlateMetadata::Empty();
    m.LicensePlate = plate;
    list.Add(std::make_unique<TLPRLicensePlateData>(1.0, m));
  }
  TLPRLicensePlateDataList back;
  ASSERT_TRUE(back.Deserialize(list.Serialize()));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back[1]->LicensePlate, "BBB2222");

  TCommParams params;
  // SaveParams writes each item as a nested set under "REC0", "REC1" and so on, with the item's
  // class name in "ClassName".
  list.SaveParams(params);
  TCommParams item;
  ASSERT_TRUE(item.Deserialize(params.ReadBytesParam("REC0")));
  EXPECT_EQ(item.ReadStringParam("ClassName"), "TLPRLicensePlateData");

  TCommParams damaged;
  damaged.CreateIntegerParam("CO", 2);
  damaged.CreateBytesParam("REC0", params.ReadBytesParam("REC0"));
  damaged.CreateBytesParam("REC1", TBytes{1, 9});
  // "REC1" is not a valid set, so the load fails after "REC0" has been added.
  EXPECT_FALSE(back.LoadParams(damaged));
  // The item read before the damaged one stays in the list.
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back[0]->LicensePlate, "AAA1111");

  TCommParams many;
  many.CreateIntegerParam("CO", 2147483647);
  // An impossible count fails and leaves the list empty, dropping the item kept from the previous
  // load.
  EXPECT_FALSE(back.LoadParams(many));
  EXPECT_EQ(back.Count(), 0);
}

}  // namespace
}  // namespace sentrova::plates
