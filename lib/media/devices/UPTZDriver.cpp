/*
 * Emulates relative moves and simultaneous pan and tilt on SimplePTZ, and gives the network driver
 * base its socket cleanup and its HTTP client factory. RelativePTZ and SimultaneousPT each turn
 * their input into at most one SimplePTZ call. TPTZDriver frees the sockets in its lists itself,
 * because those lists do not own them.
 */
#include "lib/media/devices/UPTZDriver.h"

#include <algorithm>
#include <cmath>

namespace sentrova::media {

using enum TPTZSimpleOperation;

void TPTZDriverBase::RelativePTZ(std::int32_t vcam, TPTZAROperation operation, std::int32_t value,
                                 std::int32_t speed) {
  // Only the sign of value matters: 5 and 500 give the same move.
  if (value == 0) return;
  const bool up = value > 0;
  TPTZSimpleOperation move = ptzsNone;
  switch (operation) {
    case TPTZAROperation::ptzarPan: move = up ? ptzsRight : ptzsLeft; break;
    // A positive tilt value moves down and a negative one moves up.
    case TPTZAROperation::ptzarTilt: move = up ? ptzsDown : ptzsUp; break;
    case TPTZAROperation::ptzarZoom: move = up ? ptzsZoomTele : ptzsZoomWide; break;
    case TPTZAROperation::ptzarFocus: move = up ? ptzsFocusFar : ptzsFocusNear; break;
    case TPTZAROperation::ptzarIris: move = up ? ptzsIrisOpen : ptzsIrisClose; break;
    // ptzarNone returns before SimplePTZ, so this method never calls SimplePTZ with ptzsNone.
    case TPTZAROperation::ptzarNone: return;
  }
  SimplePTZ(vcam, move, speed);
}

namespace {

// -1 below the dead zone around the centre, 1 above it, 0 inside.
int AxisDirection(std::int32_t pos, std::int32_t length) {
  // With length 640 the zone is 64, so positions 256..384 give 0, 255 gives -1 and 385 gives 1.
  const std::int32_t zone = length / 10;
  if (pos < length / 2 - zone) return -1;
  if (pos > length / 2 + zone) return 1;
  return 0;
}

// 1 at the centre to 100 at either edge; 0 outside 0..length.
std::int32_t AxisSpeed(std::int32_t pos, std::int32_t length) {
  const std::int32_t half = length / 2;
  // The left half maps the distance from the centre (half - pos), and the right half maps pos
  // itself over half..length, so both halves reach the top of the range at their edge.
  const double speed = pos < half ? sentrova::base::MapToRange(0, half, half - pos, 1, 100, true)
                                  : sentrova::base::MapToRange(half, length, pos, 1, 100, true);
  return static_cast<std::int32_t>(sentrova::base::RoundHalfEven(speed));
}

}  // namespace

void TPTZDriverBase::SimultaneousPT(std::int32_t vcam, std::int32_t xPos, std::int32_t yPos, std::int32_t width,
                                    std::int32_t height, std::int32_t) {
  const int horizontal = AxisDirection(xPos, width);
  const int vertical = AxisDirection(yPos, height);
  // The faster axis wins, so a point near the left edge that is vertically centred still moves at
  // almost full speed.
  const std::int32_t speed = std::max(AxisSpeed(xPos, width), AxisSpeed(yPos, height));
  // Indexed by [vertical + 1][horizontal + 1]: up, none, down by left, none, right.
  static constexpr TPTZSimpleOperation kMoves[3][3] = {{ptzsUpLeft, ptzsUp, ptzsUpRight},
                                                       {ptzsLeft, ptzsNone, ptzsRight},
                                                       {ptzsDownLeft, ptzsDown, ptzsDownRight}};
  // Each direction is -1..1, so both indices stay within 0..2, and the centre (width/2, height/2)
  // selects ptzsNone and sends nothing.
  const TPTZSimpleOperation move = kMoves[vertical + 1][horizontal + 1];
  if (move != ptzsNone) SimplePTZ(vcam, move, speed);
}

void TPTZDriverBase::StartPositionMonitoring() {
  // The state is cleared on every start, so a restart always begins from 0.
  PositionState = 0;
  PositionMonitoring = true;
}

TPTZDriver::TPTZDriver(const TCameraConnectionData& data) : ConnectionData(data) {}

TPTZDriver::~TPTZDriver() {
  // The lists were built non-owning, so each socket is deleted here before the lists are emptied.
  for (const auto& socket : TCPSockets) delete socket.get();
  TCPSockets.Clear();
  for (const auto& socket : UDPSockets) delete socket.get();
  UDPSockets.Clear();
}

std::unique_ptr<sentrova::net::THTTPProtocol> TPTZDriver::CreateHTTPProtocol(bool keepAlive) {
  return CreateHTTPProtocolOfClass<sentrova::net::THTTPProtocol>(keepAlive);
}

}  // namespace sentrova::media
