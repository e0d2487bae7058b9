/*
 * Tests the driver record types: the exact bytes each record saves, and how Load treats missing
 * fields and short item lists. It also covers how arrays are laid out as a count plus numbered
 * items under a prefix, and how counts read from outside are held to the items present. Finally it
 * checks how merging keeps the first entry of a port type, driver type or parameter name. Golden
 * builds the expected bytes by hand, so each layout is pinned byte for byte.
 */
#include "lib/media/drivers/UDeviceDriver.Types.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>
#include <variant>

#include "lib/media/drivers/UPTZLibrary.h"

namespace sentrova::media {
namespace {

using sentrova::base::EParamNotFound;

// Golden bytes written as byte values and literal names.
TBytes Golden(std::initializer_list<std::variant<int, std::string_view>> parts) {
  // An int adds one byte, and a string adds its characters with no length, so each length is
  // written out as its own bytes.
  TBytes out;
  for (const auto& part : parts) {
    if (std::holds_alternative<int>(part)) out.push_back(static_cast<std::uint8_t>(std::get<int>(part)));
    else for (char c : std::get<std::string_view>(part)) out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

TBytes ParameterA1() {
  // Field layout: a name-length byte, the name, a byte that differs by value kind, a four-byte
  // little-endian length, then the value. The 2, 0, 0, 0 after the leading 1 holds the field count
  // of 2.
  return Golden({1, 2, 0, 0, 0, 9, "Parameter", 8, 1, 0, 0, 0, "A", 5, "Value", 8, 1, 0, 0, 0, "1"});
}

std::vector<std::string> Names(const TCommParams& params) {
  std::vector<std::string> names;
  for (int i = 0; i < params.GetCount(); ++i) names.push_back(params.GetParam(i)->Name());
  return names;
}

TEST(LibMediaDriverTypes, RecordsGiveTheirGoldenBytes) {
  const TBytes port = TDeviceDriverExtraConnectionPort::Create("RTSP", 554, true).Save();
  // 554 is 0x022A, stored low byte first as 0x2A, 0x02, 0, 0.
  EXPECT_EQ(port, Golden({1, 3, 0, 0, 0,                                   //
                          6, "Active", 6, 1, 0, 0, 0, 1,                   //
                          8, "PortType", 8, 4, 0, 0, 0, "RTSP",            //
                          4, "Port", 1, 4, 0, 0, 0, 0x2A, 0x02, 0, 0}));
  // The 5 header bytes plus 13, 18 and 14 bytes for the three fields make 50.
  EXPECT_EQ(port.size(), 50u);

  const TBytes parameter = TDeviceDriverExtraParameter::Create("Codec", "H264").Save();
  EXPECT_EQ(parameter, Golden({1, 2, 0, 0, 0, 9, "Parameter", 8, 5, 0, 0, 0, "Codec", 5, "Value", 8, 4, 0, 0, 0,
                               "H264"}));
  EXPECT_EQ(parameter.size(), 40u);

  const TBytes driver = TDeviceDriverExtraParameterDriver::Create(2, {{"A", "1"}}).Save();
  // REC0 holds the saved item as bytes. Its length 33 is the size of ParameterA1, and the total is
  // 5+20+27+25+33 = 110.
  TBytes expected = Golden({1, 3, 0, 0, 0,                                          //
                            10, "DriverType", 1, 4, 0, 0, 0, 2, 0, 0, 0,            //
                            17, "ExtraParametersCO", 1, 4, 0, 0, 0, 1, 0, 0, 0,     //
                            19, "ExtraParametersREC0", 9, 33, 0, 0, 0});
  const TBytes item = ParameterA1();
  expected.insert(expected.end(), item.begin(), item.end());
  EXPECT_EQ(driver, expected);
  EXPECT_EQ(driver.size(), 110u);

  TDeviceDriverExtraParameterDriver back;
  ASSERT_TRUE(back.Load(driver));
  EXPECT_EQ(back.DriverType, 2);
  ASSERT_EQ(back.ExtraParameters.size(), 1u);
  EXPECT_EQ(back.ExtraParameters[0].Parameter, "A");
  EXPECT_EQ(back.ExtraParameters[0].Value, "1");

  TDeviceDriverExtraConnectionPort portBack;
  ASSERT_TRUE(portBack.Load(port));
  EXPECT_TRUE(portBack.Active);
  EXPECT_EQ(portBack.PortType, "RTSP");
  EXPECT_EQ(portBack.Port, 554);
}

// Load on a filled record resets absent fields to their defaults rather than keeping the old
// values.
TEST(LibMediaDriverTypes, LoadReadsMissingFieldsAsDefaults) {
  TDeviceDriverExtraConnectionPort port = TDeviceDriverExtraConnectionPort::Create("X", 9, true);
  TCommParams onlyPort;
  onlyPort.CreateIntegerParam("Port", 80);
  ASSERT_TRUE(port.Load(onlyPort.Serialize()));
  EXPECT_FALSE(port.Active);
  EXPECT_EQ(port.PortType, "");
  EXPECT_EQ(port.Port, 80);

  // A driver item whose count promises a parameter it lacks does not load.
  TCommParams lacking;
  lacking.CreateIntegerParam("DriverType", 1);
  lacking.CreateIntegerParam("ExtraParametersCO", 2);
  lacking.CreateBytesParam("ExtraParametersREC0", ParameterA1());
  TDeviceDriverExtraParameterDriver driver;
  EXPECT_FALSE(driver.Load(lacking.Serialize()));
}

TEST(LibMediaDriverTypes, ArrayLayoutsUnderAPrefix) {
  const TDeviceDriverExtraParameterDriverArray drivers{{1, {{"A", "1"}}}, {2, {}}};
  TCommParams params;
  SaveExtraParameterDriversParams(drivers, params, "Q");
  // For driver arrays only the count takes the prefix: the items are named REC0 and REC1 alone,
  // unlike the port and parameter arrays below.
  EXPECT_EQ(Names(params), (std::vector<std::string>{"QCO", "REC0", "REC1"}));
  EXPECT_EQ(params.ReadIntegerParam("QCO"), 2);
  TDeviceDriverExtraParameterDriverArray back;
  ReadExtraParameterDriversParams(back, params, "Q");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].DriverType, 2);

  TCommParams ports;
  SaveExtraConnectionPortsParams({TDeviceDriverExtraConnectionPort::Create("RTSP", 554, true)}, ports, "P");
  EXPECT_EQ(Names(ports), (std::vector<std::string>{"PCO", "PREC0"}));
  TCommParams parameters;
  SaveExtraParametersParams({{"A", "1"}, {"B", "2"}, {"C", "3"}}, parameters, "X");
  EXPECT_EQ(Names(parameters), (std::vector<std::string>{"XCO", "XREC0", "XREC1", "XREC2"}));
  TDeviceDriverExtraParametersArray parametersBack;
  ReadExtraParametersParams(parametersBack, parameters, "X");
  ASSERT_EQ(parametersBack.size(), 3u);
  EXPECT_EQ(parametersBack[2].Value, "3");

  // Dotted naming puts a "." between prefix and name.
  TCommParams dotted;
  dotted.DottedParamNames = true;
  SaveExtraConnectionPortsParams({}, dotted, "P");
  EXPECT_EQ(Names(dotted), std::vector<std::string>{"P.CO"});
}

TEST(LibMediaDriverTypes, CountsFromOutsideAreHeldToTheItemsPresent) {
  const TBytes port = TDeviceDriverExtraConnectionPort::Create("RTSP", 554, true).Save();
  TCommParams huge;
  // The largest int32 count, with only two items present.
  huge.CreateIntegerParam("CO", 2147483647);
  huge.CreateBytesParam("REC0", port);
  huge.CreateBytesParam("REC1", port);

  // The raising readers raise at the first missing item; the byte readers say false.
  TDeviceDriverExtraConnectionPortArray ports;
  EXPECT_THROW(ReadExtraConnectionPortsParams(ports, huge, ""), EParamNotFound);
  // Reading stops at the missing REC2, so the array stays at three entries at most rather than
  // growing toward the count.
  EXPECT_LE(ports.size(), 3u);
  EXPECT_FALSE(ExtraConnectionPortsFromBytes(ports, huge.Serialize()));
  TDeviceDriverExtraParametersArray parameters;
  EXPECT_THROW(ReadExtraParametersParams(parameters, huge, ""), EParamNotFound);

  // Missing driver items read as empty ones.
  TDeviceDriverExtraParameterDriverArray drivers;
  ASSERT_TRUE(ExtraParameterDriversFromBytes(drivers, huge.Serialize()));
  // Three drivers: the two present and an empty one for the missing REC2, after which reading
  // ends.
  ASSERT_EQ(drivers.size(), 3u);
  EXPECT_EQ(drivers[2].DriverType, 0);
  EXPECT_TRUE(drivers[2].ExtraParameters.empty());

  TCommParams negative;
  negative.CreateIntegerParam("CO", -5);
  // A negative count reads as no items and clears what the array held before.
  ReadExtraConnectionPortsParams(ports, negative, "");
  EXPECT_TRUE(ports.empty());

  TDeviceDriverExtraConnectionPortArray fromBytes{TDeviceDriverExtraConnectionPort::Create("A", 1, true)};
  ASSERT_TRUE(ExtraConnectionPortsFromBytes(fromBytes, ExtraConnectionPortsToBytes(
                                                            {TDeviceDriverExtraConnectionPort::Create("B", 2, false),
                                                             TDeviceDriverExtraConnectionPort::Create("C", 3, true)})));
  // Reading from bytes replaces the array's earlier content rather than appending to it.
  ASSERT_EQ(fromBytes.size(), 2u);
  EXPECT_EQ(fromBytes[1].PortType, "C");
}

TEST(LibMediaDriverTypes, MergingKeepsTheFirstDeclaration) {
  TDeviceDriverExtraConnectionPortArray dest{TDeviceDriverExtraConnectionPort::Create("rtsp", 554, true)};
  const TDeviceDriverExtraConnectionPortArray source{TDeviceDriverExtraConnectionPort::Create("RTSP", 8554, false),
                                                     TDeviceDriverExtraConnectionPort::Create("ONVIF", 80, true)};
  TDeviceDriverExtraConnectionPortArray both = dest;
  // With true, a port whose type already appears (ignoring case) is skipped, so rtsp keeps port
  // 554.
  AddExtraConnectionPorts(dest, source, true);
  ASSERT_EQ(dest.size(), 2u);
  EXPECT_EQ(dest[0].Port, 554);
  EXPECT_EQ(dest[1].PortType, "ONVIF");
  EXPECT_EQ(IndexOfExtraConnectionPort(dest, "Onvif"), 1);
  EXPECT_EQ(IndexOfExtraConnectionPort(dest, "http"), -1);
  // With false, every source entry is appended.
  AddExtraConnectionPorts(both, source, false);
  EXPECT_EQ(both.size(), 3u);
  AddExtraConnectionPorts(both, both, false);  // a source that is the target itself
  // Appending the array to itself copies its three entries once, giving six.
  EXPECT_EQ(both.size(), 6u);
  ClearExtraConnectionPorts(both);
  EXPECT_TRUE(both.empty());

  TDeviceDriverExtraParameterDriverArray drivers;
  AddExtraParameterDriver(drivers, 3, {});
  EXPECT_TRUE(drivers.empty()) << "no parameters, no new driver kind";
  AddExtraParameterDriver(drivers, 3, {{"Codec", "H264"}});
  // The same driver type merges: Codec is already present ignoring case, so it keeps H264, and
  // Profile is appended.
  AddExtraParameterDriver(drivers, 3, {{"codec", "H265"}, {"Profile", "1"}});
  AddExtraParameterDriver(drivers, 4, {{"Codec", "MJPEG"}});
  ASSERT_EQ(drivers.size(), 2u);
  ASSERT_EQ(drivers[0].ExtraParameters.size(), 2u);
  EXPECT_EQ(drivers[0].ExtraParameters[0].Value, "H264");
  EXPECT_EQ(drivers[0].ExtraParameters[1].Parameter, "Profile");
  EXPECT_EQ(IndexOfExtraParameterDriver(drivers, 4), 1);
  EXPECT_EQ(IndexOfExtraParameter(drivers[0].ExtraParameters, "PROFILE"), 1);

  const TPreset preset = TPreset::Create(7, "Gate");
  EXPECT_EQ(preset.ID, 7);
  EXPECT_EQ(preset.Description, "Gate");
}

}  // namespace
}  // namespace sentrova::media
