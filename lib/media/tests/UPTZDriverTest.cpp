// The PTZ bases: the emulated relative and simultaneous moves, the class
// functions through class references, and the network base's clients.
#include "lib/media/devices/UPTZDriver.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sentrova::media {
namespace {

using enum TPTZSimpleOperation;
using enum TPTZAROperation;

// One simple move as SimplePTZ receives it; the defaulted equality lets std::optional<TMove>
// values be compared directly in EXPECT_EQ.
struct TMove {
  TPTZSimpleOperation Operation;
  std::int32_t Speed;
  friend bool operator==(const TMove&, const TMove&) = default;
};

// Records what the base's emulated operations send through SimplePTZ. Each test makes a new
// instance, and the second EXPECT fails if one call issues two moves, such as a move followed by a
// stop.
class TRecordingPTZ : public TPTZDriverBase {
 public:
  void SimplePTZ(std::int32_t vcam, TPTZSimpleOperation operation, std::int32_t speed) override {
    EXPECT_EQ(vcam, 2);
    EXPECT_FALSE(Move.has_value()) << "one move per call";
    Move = TMove{operation, speed};
  }
  // Stays empty when the call under test issues no simple move.
  std::optional<TMove> Move;

  // This static list is what the test at 89 expects to see through ClassType(): keyboard control
  // but not relative PTZ. The class-info macro ties the class reference to this type and to
  // TPTZDriverBase as its parent.
  static TPTZSupportList GetPTZSupportList() { return {TPTZSupport::psSimplePTZ, TPTZSupport::psKeyboardControl}; }
  SENTROVA_CLASS_INFO(TRecordingPTZ, TPTZDriverBase)
};

TEST(LibMediaPTZDriver, RelativeMoves) {
  struct TCase {
    TPTZAROperation Operation;
    std::int32_t Value;
    std::optional<TMove> Move;
  };
  // Only the sign of Value picks the direction: -3 and 9 both move at the given speed of 50. Zero,
  // or ptzarNone with any value, is expected to issue nothing.
  const TCase cases[] = {
      {ptzarZoom, -3, TMove{ptzsZoomWide, 50}}, {ptzarZoom, 0, std::nullopt},
      {ptzarZoom, 9, TMove{ptzsZoomTele, 50}},  {ptzarPan, -1, TMove{ptzsLeft, 50}},
      {ptzarPan, 1, TMove{ptzsRight, 50}},      {ptzarTilt, -1, TMove{ptzsUp, 50}},
      {ptzarTilt, 1, TMove{ptzsDown, 50}},      {ptzarFocus, -1, TMove{ptzsFocusNear, 50}},
      {ptzarFocus, 1, TMove{ptzsFocusFar, 50}}, {ptzarIris, -1, TMove{ptzsIrisClose, 50}},
      {ptzarIris, 1, TMove{ptzsIrisOpen, 50}},  {ptzarNone, 5, std::nullopt},
  };
  for (const TCase& c : cases) {
    // The operation ordinal times 100 plus the value, so a failure can be traced to its case.
    SCOPED_TRACE(static_cast<int>(c.Operation) * 100 + c.Value);
    TRecordingPTZ ptz;
    ptz.RelativePTZ(2, c.Operation, c.Value, 50);
    EXPECT_EQ(ptz.Move, c.Move);  // a single move: no stop follows
  }
}

TEST(LibMediaPTZDriver, SimultaneousPanAndTilt) {
  struct TCase {
    std::int32_t X, Y;
    std::optional<TMove> Move;
  };
  // The picture is 640 by 480, so its centre is 320,240. The expected speeds grow with the
  // distance from that centre: 320,100 lies 140 pixels above it, out of a half-height of 240, and
  // gives Up at 59. A full half-width, as at 0,240, gives 100.
  const TCase cases[] = {
      {320, 240, std::nullopt},
      {0, 240, TMove{ptzsLeft, 100}},
      {639, 0, TMove{ptzsUpRight, 100}},
      {383, 240, std::nullopt},  // inside the 64-pixel dead zone
      {385, 240, TMove{ptzsRight, 21}},
      {0, 479, TMove{ptzsDownLeft, 100}},
      {320, 100, TMove{ptzsUp, 59}},
      {700, 240, TMove{ptzsRight, 1}},   // outside the picture: that axis gives 0, the other decides
      {700, 400, TMove{ptzsDownRight, 67}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.X) + "," + std::to_string(c.Y));
    TRecordingPTZ ptz;
    ptz.SimultaneousPT(2, c.X, c.Y, 640, 480, 7);
    EXPECT_EQ(ptz.Move, c.Move);
  }
}

TEST(LibMediaPTZDriver, ClassFunctionsAndMonitoring) {
  // The base class reference is expected to report empty support lists and no fixed auxiliary
  // commands.
  TPTZDriverClass base = TPTZDriverBase::StaticClass();
  EXPECT_TRUE(base->GetPTZSupportList().IsEmpty());
  EXPECT_TRUE(base->GetPTZJoystickSupportList().IsEmpty());
  EXPECT_TRUE(base->GetFixedAuxiliaryCommands().empty());
  TRecordingPTZ ptz;
  TPTZDriverClass derived = ptz.ClassType();
  EXPECT_TRUE(derived->GetPTZSupportList().Contains(TPTZSupport::psKeyboardControl));
  EXPECT_FALSE(derived->GetPTZSupportList().Contains(TPTZSupport::psRelativePTZ));
  EXPECT_TRUE(derived->InheritsFrom(TPTZDriverBase::StaticClass()));
  // The network driver's class must descend from the buffered driver class.
  EXPECT_TRUE(TPTZDriver::StaticClass()->InheritsFrom(TPTZDriverBuffered::StaticClass()));

  // The state is set first so the test can see StartPositionMonitoring reset it to 0.
  ptz.PositionState = 5;
  ptz.StartPositionMonitoring();
  EXPECT_EQ(ptz.PositionState, 0);
  EXPECT_TRUE(ptz.PositionMonitoring);
  ptz.StopPositionMonitoring();
  EXPECT_FALSE(ptz.PositionMonitoring);
}

TEST(LibMediaPTZDriver, NetworkDriverClients) {
  TCameraConnectionData data;
  data.Address = "fe80::1";
  data.Port = 8080;
  data.User = "admin";
  data.UseSSL = true;
  TPTZDriver driver(data);
  const auto keepAlive = driver.CreateHTTPProtocol(true);
  // An IPv6 literal is expected to come back in square brackets, as an HTTP host needs it.
  EXPECT_EQ(keepAlive->Address, "[fe80::1]");
  EXPECT_EQ(keepAlive->Port, 8080);
  // The argument picks the mode: true gives 1 and false gives 0.
  EXPECT_EQ(keepAlive->ConnectionMode, 1);
  EXPECT_TRUE(keepAlive->UseSSL());
  EXPECT_EQ(driver.CreateHTTPProtocol(false)->ConnectionMode, 0);
  // A freshly built driver is expected to have no buffer.
  EXPECT_EQ(driver.Buffer, nullptr);
  // Sockets in the lists are the driver's to free.
  driver.TCPSockets.Add(new sentrova::net::TTCPSocket());
  driver.UDPSockets.Add(new sentrova::net::TUDPSocket());
}

}  // namespace
}  // namespace sentrova::media
