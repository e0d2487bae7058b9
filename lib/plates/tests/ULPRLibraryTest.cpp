/*
 * Tests the engine configuration records of the plate library: their serialized parameter sets
 * against byte layouts built with the ParamBytes helpers, and what each reader fills in from
 * empty, partial or malformed sets. It also covers the engine-type keys and texts, the factory
 * that picks a record subclass by engine type, and Assign and AnalyzeDiff between records. Readers
 * fill missing values from defaults, keep what they read before a failure, and report that failure
 * as false.
 */
#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "lib/events/tests/ParamBytes.h"
#include "lib/plates/ULPRLibrary.Carmen.h"
#include "lib/plates/ULPRLibrary.NeuralLabs.h"
#include "lib/plates/ULPRLibrary.OpenALPR.h"
#include "lib/plates/ULPRLibrary.h"
#include "lib/plates/ULPRTypes.h"

namespace sentrova::plates {
namespace {

using namespace sentrova::events::test;
using sentrova::base::TRect;

TEST(LibPlatesEngineRecords, GoldenResizeAndSensor) {
  TLPRConfigurationEngineDataImageResize resize;
  resize.SetDefaults();
  // Golden layout of the resize defaults: ACT false, WID 320, HEI 240.
  const TBytes expected = Cat({Header(3), Entry("ACT", kBoolean, BoolData(false)), Entry("WID", kInteger, IntData(320)),
                               Entry("HEI", kInteger, IntData(240))});
  // Checks the expected blob's own size, so a change in the helpers shows up before the
  // comparison.
  ASSERT_EQ(expected.size(), 41u);
  EXPECT_EQ(resize.Serialize(), expected);

  TLPRConfigurationEngineDataSensor sensor;
  sensor.SetDefaults();
  // The events list is a nested set holding only its count "CO", 0 here.
  const TBytes events = Cat({Header(1), Entry("CO", kInteger, IntData(0))});
  const TBytes sensorBytes =
      Cat({Header(2), Entry("SNT", kInteger, IntData(0)), Entry("EVT", kBytes, events)});
  ASSERT_EQ(sensorBytes.size(), 44u);
  EXPECT_EQ(sensor.Serialize(), sensorBytes);
}

TEST(LibPlatesEngineRecords, EmptyDataGivesTheDefaults) {
  TLPRConfigurationEngineDataImage image;
  TLPRConfigurationEngineDataOptions options;
  TLPRConfigurationEngineDataSensor sensor;
  TLPRConfigurationEngineDataPlateAttributes attributes;
  // Set to a non-default value first, so the check below shows that Deserialize resets the field
  // rather than keeping it.
  sensor.SensorType = TLPRSensorType::lptrExternal;
  // Empty input reads as success, with every field at its default.
  EXPECT_TRUE(image.Deserialize({}));
  EXPECT_TRUE(options.Deserialize({}));
  EXPECT_TRUE(sensor.Deserialize({}));
  EXPECT_TRUE(attributes.Deserialize({}));
  EXPECT_FALSE(image.Resize.Activate);
  EXPECT_EQ(image.Resize.Width, 320);
  EXPECT_EQ(image.Resize.Height, 240);
  EXPECT_EQ(options.RetriggerPlates.RetriggerHoldoff, 60);
  EXPECT_EQ(options.RetriggerPlates.RetriggerHoldoffSimilarity, 15);
  const auto& a = options.Advanced;
  // Compared as arrays, so one expectation lists all six advanced defaults in order.
  EXPECT_EQ((std::array{a.PlateSimilarityRatio, a.PlateGroupTimeClose, a.PlateGroupTimeMax, a.PlatePositionMarginH,
                        a.PlatePositionMarginV, a.MotionSensitivity}),
            (std::array{50, 1000, 1500, 5, 5, 80}));
  EXPECT_EQ(sensor.SensorType, TLPRSensorType::lptrVirtual);
  EXPECT_TRUE(sensor.Events.empty());
}

TEST(LibPlatesEngineRecords, PartialSetsKeepTheRestAtDefaults) {
  // An image set with only "RSZ" (active, 640 wide).
  TCommParams resize;
  resize.CreateBooleanParam("ACT", true);
  resize.CreateIntegerParam("WID", 640);
  TCommParams image;
  image.CreateBytesParam("RSZ", resize.Serialize());
  TLPRConfigurationEngineDataImage i;
  // Only ACT and WID in "RSZ": HEI keeps 240, and the crop and ROI stay at their defaults.
  ASSERT_TRUE(i.Deserialize(image.Serialize()));
  EXPECT_TRUE(i.Resize.Activate);
  EXPECT_EQ(i.Resize.Width, 640);
  EXPECT_EQ(i.Resize.Height, 240);
  EXPECT_FALSE(i.Crop.Activate);
  EXPECT_EQ(i.ROI.Data, TImageCrop{});

  // A sensor whose events announce two but hold one: false, the type read.
  sentrova::events::TEventData event;
  TCommParams events;
  events.CreateIntegerParam("CO", 2);
  events.CreateBytesParam("REC0", event.Serialize());
  TCommParams sensor;
  sensor.CreateIntegerParam("SNT", 1);
  sensor.CreateBytesParam("EVT", events.Serialize());
  TLPRConfigurationEngineDataSensor s;
  // SNT is read before the events list, so its value 1 stays in place after the failure.
  EXPECT_FALSE(s.Deserialize(sensor.Serialize()));
  EXPECT_EQ(s.SensorType, TLPRSensorType::lptrPhysical);

  // A mask alone does not switch the mask on.
  TCommParams attributes;
  attributes.CreateStringParam("CMK", "AAA-9999");
  TLPRConfigurationEngineDataPlateAttributes p;
  ASSERT_TRUE(p.Deserialize(attributes.Serialize()));
  EXPECT_EQ(p.CharMask, "AAA-9999");
  EXPECT_FALSE(p.UseCharMask);

  // A crop whose rectangle does not read fails the image after "RSZ".
  TCommParams cropRecord;
  cropRecord.CreateIntegerParam("RWI", 640);
  // Three bytes are not a readable parameter set, so the nested rectangle fails.
  cropRecord.CreateBytesParam("RCT", TBytes{1, 2, 3});
  TCommParams crop;
  crop.CreateBooleanParam("ACT", true);
  crop.CreateBytesParam("CRP", cropRecord.Serialize());
  TCommParams badImage;
  badImage.CreateBytesParam("RSZ", resize.Serialize());
  badImage.CreateBytesParam("CRP", crop.Serialize());
  EXPECT_FALSE(i.Deserialize(badImage.Serialize()));
  // Fields read before the failure stay: the resize from "RSZ", the crop's ACT and its reference
  // width 640.
  EXPECT_TRUE(i.Resize.Activate);
  EXPECT_TRUE(i.Crop.Activate);
  EXPECT_EQ(i.Crop.Data.RefWidth, 640);
}

TEST(LibPlatesEngineRecords, CropRecord) {
  // Reference size 400×200; scaling to 800×400 doubles each edge: left 100 to 200, top 50 to 100,
  // right 300 to 600, bottom 150 to 300.
  const TImageCrop crop = TImageCrop::Create({100, 50, 300, 150}, 400, 200);
  EXPECT_EQ(crop.ProportionalRect(800, 400), (TRect{200, 100, 600, 300}));
  // A zero reference width gives the cleared rectangle instead of a scaled one.
  EXPECT_EQ(TImageCrop::Create({100, 50, 300, 150}, 0, 200).ProportionalRect(800, 400), TRect{});
  // The rectangle is a nested set of four named integers, stored under "RCT".
  const TBytes rect = Cat({Header(4), Entry("Left", kInteger, IntData(100)), Entry("Top", kInteger, IntData(50)),
                           Entry("Right", kInteger, IntData(300)), Entry("Bottom", kInteger, IntData(150))});
  const TBytes expected = Cat({Header(3), Entry("RWI", kInteger, IntData(400)), Entry("RHE", kInteger, IntData(200)),
                               Entry("RCT", kBytes, rect)});
  EXPECT_EQ(crop.Serialize(), expected);
  TImageCrop back;
  ASSERT_TRUE(back.Deserialize(expected));
  EXPECT_EQ(back, crop);
  // Without "RCT": the cleared rectangle, the sizes from the blob.
  TCommParams sizes;
  sizes.CreateIntegerParam("RWI", 7);
  ASSERT_TRUE(back.Deserialize(sizes.Serialize()));
  // "RHE" is absent too, so the height reads as 0.
  EXPECT_EQ(back, TImageCrop::Create({}, 7, 0));
}

TEST(LibPlatesEngineRecords, SensorTypeTexts) {
  EXPECT_EQ(LPRSensorTypeToText(TLPRSensorType::lptrPhysical), "Sensor f\xC3\xADsico (Entrada de alarme)");
  EXPECT_EQ(LPRSensorTypeToText(TLPRSensorType::lptrVirtual),
            "Sensor virtual (Detec\xC3\xA7\xC3\xA3o de movimento)");
  // An out-of-range sensor type gives an empty text.
  EXPECT_EQ(LPRSensorTypeToText(static_cast<TLPRSensorType>(7)), "");
}

TEST(LibPlatesEngines, TypesTextsAndKeys) {
  TLPREngineType engine = TLPREngineType::lprOstrel;
  // A known key sets the engine and returns true.
  EXPECT_TRUE(KeyToLPREngineType("neural_labs", engine));
  EXPECT_EQ(engine, TLPREngineType::lprNeuralLabs);
  // The empty key is accepted and means lprNone.
  EXPECT_TRUE(KeyToLPREngineType("", engine));
  EXPECT_EQ(engine, TLPREngineType::lprNone);
  engine = TLPREngineType::lprCarmen;
  // An unknown key returns false and leaves engine as it was.
  EXPECT_FALSE(KeyToLPREngineType("X", engine));
  EXPECT_EQ(engine, TLPREngineType::lprCarmen);
  EXPECT_EQ(LPREngineTypeToText(TLPREngineType::lprNeuralLabs), "Neural Labs");
  EXPECT_EQ(LPREngineTypeToKey(TLPREngineType::lprOpenALPR), "OPEN_ALPR");
  // An out-of-range engine type has no key.
  EXPECT_EQ(LPREngineTypeToKey(static_cast<TLPREngineType>(9)), "");
  EXPECT_TRUE(IsAPIKeyLPREngine(TLPREngineType::lprCarmen));
  EXPECT_FALSE(IsAPIKeyLPREngine(TLPREngineType::lprOstrel));
}

TEST(LibPlatesEngines, FactoryAndBaseKeys) {
  // Engine types without a record of their own, including one out of range, all get the base
  // record.
  for (const auto type : {TLPREngineType::lprOstrel, TLPREngineType::lprNone, static_cast<TLPREngineType>(42)}) {
    const auto data = TLPRConfigurationEngineData::Create(type);
    EXPECT_EQ(typeid(*data), typeid(TLPRConfigurationEngineData));
    EXPECT_EQ(data->Sensor.SensorType, TLPRSensorType::lptrVirtual);  // zero, not defaults
    // Create does not apply SetDefaults: the resize width is 0, not 320.
    EXPECT_EQ(data->Image.Resize.Width, 0);
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(data->Serialize()));
    // The base record writes exactly four nested sets, in this order.
    ASSERT_EQ(params.GetCount(), 4);
    const char* const keys[] = {"SNS", "IMG", "OPT", "PAT"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(params.GetParam(i)->Name(), keys[i]);
  }
  // Engine types with a record of their own get the matching subclass.
  EXPECT_EQ(typeid(*TLPRConfigurationEngineData::Create(TLPREngineType::lprCarmen)),
            typeid(TLPRConfigurationEngineDataCarmen));
  EXPECT_EQ(typeid(*TLPRConfigurationEngineData::Create(TLPREngineType::lprOpenALPR)),
            typeid(TLPRConfigurationEngineDataOpenALPR));
}

TEST(LibPlatesEngines, EngineRecordsRead) {
  TLPRConfigurationEngineData base;
  base.SetDefaults();
  // Only the shared sets, with no engine-specific record.
  const TBytes shared = base.Serialize();

  TLPRConfigurationEngineDataCarmen carmen;
  // A subclass reading data without its own record succeeds, keeps that record's defaults and
  // still reads the shared options.
  ASSERT_TRUE(carmen.Deserialize(shared));  // no "CarmenData"
  EXPECT_FALSE(carmen.CarmenData.EnableMMR);
  EXPECT_EQ(carmen.CarmenData.CategoryMode, TLPRCarmenCategoryMode::cmPlateAndVehicle);
  EXPECT_EQ(carmen.Options.Advanced.PlateGroupTimeMax, 1500);

  TCommParams withoutMode;
  ASSERT_TRUE(withoutMode.Deserialize(shared));
  TCommParams carmenSet;
  carmenSet.CreateBooleanParam("EnableMMR", true);
  withoutMode.CreateBytesParam("CarmenData", carmenSet.Serialize());
  // An engine record with EnableMMR but no category mode fails to read; EnableMMR was read before
  // the failure and stays true.
  EXPECT_FALSE(carmen.Deserialize(withoutMode.Serialize()));
  EXPECT_TRUE(carmen.CarmenData.EnableMMR);

  TCommParams neural;
  ASSERT_TRUE(neural.Deserialize(shared));
  TCommParams neuralSet;
  neuralSet.CreateIntegerParam("ShadowKiller", 2);
  // A record holding only ShadowKiller 2; every other field must take its default.
  neural.CreateBytesParam("NeuralLabsData", neuralSet.Serialize());
  TLPRConfigurationEngineDataNeuralLabs labs;
  ASSERT_TRUE(labs.Deserialize(neural.Serialize()));
  const auto& n = labs.NeuralLabsData;
  // The stored value 2 maps to skAdvanced.
  EXPECT_EQ(n.ShadowKiller, TLPRConfigurationNeuralLabsShadowKiller::skAdvanced);
  EXPECT_EQ(n.CategoryMode, TLPRConfigurationNeuralLabsCategoryMode::cmPlateAndVehicle);
  EXPECT_TRUE(n.PlateTypes.OneLine && n.PlateTypes.TwoLines && n.PlateTypes.ThreeLines);
  EXPECT_EQ(n.CharHeightRange.Min, 15);
  EXPECT_EQ(n.CharHeightRange.Max, 80);
  EXPECT_EQ(n.MinGlobalConfidence.Value, 70);
  EXPECT_EQ(n.PlateAngleRange.Min, -90);
  EXPECT_EQ(n.PlateAngleRange.Max, 90);
  // The range and confidence limits carry values but stay disabled by default.
  EXPECT_FALSE(n.CharHeightRange.Enabled || n.MinGlobalConfidence.Enabled || n.PlateAngleRange.Enabled);

  // A full round trip of an engine with changed values.
  labs.NeuralLabsData.PlateAngleRange.Max = 45;
  labs.NeuralLabsData.VehicleViewType = 3;
  labs.Options.Advanced.MotionSensitivity = 10;
  // Changes in the engine record and in the shared options both survive Serialize followed by
  // Deserialize.
  TLPRConfigurationEngineDataNeuralLabs back;
  ASSERT_TRUE(back.Deserialize(labs.Serialize()));
  EXPECT_EQ(back.NeuralLabsData.PlateAngleRange.Max, 45);
  EXPECT_EQ(back.NeuralLabsData.VehicleViewType, 3);
  EXPECT_EQ(back.Options.Advanced.MotionSensitivity, 10);

  TLPRConfigurationEngineDataOpenALPR alpr;
  alpr.SetDefaults();
  alpr.OpenALPRData.ClassifyVehicle = true;
  TCommParams alprSet;
  ASSERT_TRUE(alprSet.Deserialize(alpr.Serialize()));
  TCommParams record;
  ASSERT_TRUE(record.Deserialize(alprSet.ReadBytesParam("OpenALPRData")));
  // This record stores the boolean as the string "True", not as a boolean parameter, and its
  // reader accepts it back.
  EXPECT_EQ(record.ReadStringParam("ClassifyVehicle"), "True");
  TLPRConfigurationEngineDataOpenALPR alprBack;
  ASSERT_TRUE(alprBack.Deserialize(alpr.Serialize()));
  EXPECT_TRUE(alprBack.OpenALPRData.ClassifyVehicle);
}

TEST(LibPlatesEngines, AssignAndDiff) {
  TLPRConfigurationEngineDataNeuralLabs a, b;
  a.SetDefaults();
  b.SetDefaults();
  a.NeuralLabsData.EnableMake = true;
  a.Sensor.SensorType = TLPRSensorType::lptrExternal;
  // Assign copies both the engine record and the shared sets.
  b.Assign(a);
  EXPECT_TRUE(b.NeuralLabsData.EnableMake);
  EXPECT_EQ(b.Sensor.SensorType, TLPRSensorType::lptrExternal);

  b.Sensor.SensorType = TLPRSensorType::lptrPhysical;
  b.PlateAttributes.CharCountMax = 8;
  b.NeuralLabsData.EnableColor = true;
  std::string diff;
  // AnalyzeDiff writes one "Name: old -> new" line per changed field, ending in CRLF, in the order
  // sensor, plate attributes, engine record; unchanged fields are left out.
  a.AnalyzeDiff(b, diff);
  EXPECT_EQ(diff,
            "SensorType: lptrExternal -> lptrPhysical\r\n"
            "CharCountMax: 0 -> 8\r\n"
            "EnableColor: False -> True\r\n");

  TLPRConfigurationEngineDataCarmen carmen;
  // Assign and AnalyzeDiff between records of different engine types throw invalid_argument.
  EXPECT_THROW(carmen.Assign(a), std::invalid_argument);
  EXPECT_THROW(carmen.AnalyzeDiff(a, diff), std::invalid_argument);
}

}  // namespace
}  // namespace sentrova::plates
