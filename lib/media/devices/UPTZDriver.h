#pragma once
// The bases of pan-tilt-zoom drivers. TPTZDriverBase declares the whole PTZ
// operation set as operations that do nothing and emulates relative moves and
// simultaneous pan and tilt towards a point of the picture on SimplePTZ;
// TPTZDriverBuffered adds an owned command buffer; TPTZDriver is the base of
// network PTZ drivers: it keeps the camera's connection record and the sockets
// it opens, and makes HTTP clients towards the camera. A concrete driver
// overrides what its device supports and answers it in GetPTZSupportList.
//
// Class-level operations (support lists, fixed auxiliary commands) are static
// members reached through the class reference (TPTZDriverClass).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/USerialization.h"
#include "lib/media/drivers/UDeviceDriver.h"
#include "lib/media/drivers/UTypesProtocolo.h"
#include "lib/net/UBaseSocket.h"
#include "lib/base/UFuncoes.h"
#include "lib/media/devices/UDeviceConnections.h"
#include "lib/net/UHTTPProtocol.h"

namespace sentrova::media {

enum class TPTZSimpleOperation : std::uint8_t {
  ptzsNone, ptzsLeft, ptzsRight, ptzsUp, ptzsDown, ptzsUpLeft, ptzsUpRight, ptzsDownLeft, ptzsDownRight,
  ptzsHome, ptzsZoomTele, ptzsZoomWide, ptzsFocusNear, ptzsFocusFar, ptzsIrisOpen, ptzsIrisClose
};
enum class TPTZAROperation : std::uint8_t { ptzarNone, ptzarPan, ptzarTilt, ptzarZoom, ptzarFocus, ptzarIris };
enum class TPTZAutoFocusOperation : std::uint8_t { ptzafNone, ptzafOn, ptzafOff };
enum class TPTZAutoIrisOperation : std::uint8_t { ptzaiNone, ptzaiOn, ptzaiOff };
enum class TPTZMenuOperation : std::uint8_t {
  ptzmNone, ptzmOpen, ptzmClose, ptzmLeft, ptzmRight, ptzmUp, ptzmDown, ptzmEnter, ptzmCancel
};
enum class TPTZPatternOperation : std::uint8_t { tptzpNone, tptzpStart, tptzpStop };
enum class TPTZWiperOperation : std::uint8_t { ptzwOn, ptzwOff };
enum class TPTZAuxiliaryOperation : std::uint8_t { ptzaOn, ptzaOff };
enum class TPTZMouseOperation : std::uint8_t { ptzmoMove, ptzmoDown, ptzmoUp, ptzmoClick, ptzmoWheelDown, ptzmoWheelUp };
enum class TPTZMouseButton : std::uint8_t { ptzmbNone, ptzmbLeft, ptzmbRight, ptzmbMiddle };
enum class TPTZSupport : std::uint8_t {
  psSimplePTZ, psRelativePTZ, psSimultaneousPT, psAbsolutePTZ, psAreaZoom, psJoystickPTZ, psAutoFocus, psAutoIris,
  psMenuCommand, psPattern, psGoPreset, psSetPreset, psDelPreset, psWiper, psAuxiliary, psSerialPort,
  psPresetsList, psPositionMonitoring, psMouseControl, psKeyboardControl
};
using TPTZSupportList = sentrova::base::TSet<TPTZSupport, 3>;
enum class TPTZJoystickSupport : std::uint8_t { pjNone, pjPan, pjTilt, pjZoom, pjFocus, pjIris };
using TPTZJoystickSupportList = sentrova::base::TSet<TPTZJoystickSupport>;

BOOST_DESCRIBE_ENUM(TPTZSimpleOperation, ptzsNone, ptzsLeft, ptzsRight, ptzsUp, ptzsDown, ptzsUpLeft, ptzsUpRight,
                    ptzsDownLeft, ptzsDownRight, ptzsHome, ptzsZoomTele, ptzsZoomWide, ptzsFocusNear, ptzsFocusFar,
                    ptzsIrisOpen, ptzsIrisClose)
BOOST_DESCRIBE_ENUM(TPTZAROperation, ptzarNone, ptzarPan, ptzarTilt, ptzarZoom, ptzarFocus, ptzarIris)
BOOST_DESCRIBE_ENUM(TPTZSupport, psSimplePTZ, psRelativePTZ, psSimultaneousPT, psAbsolutePTZ, psAreaZoom,
                    psJoystickPTZ, psAutoFocus, psAutoIris, psMenuCommand, psPattern, psGoPreset, psSetPreset,
                    psDelPreset, psWiper, psAuxiliary, psSerialPort, psPresetsList, psPositionMonitoring,
                    psMouseControl, psKeyboardControl)

// Keyboard shift state of KeyboardControl.
enum class TShiftStateItem : std::uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = sentrova::base::TSet<TShiftStateItem>;

struct TPTZFixedAuxiliaryCommand {
  std::int32_t Command = 0;
  std::string Description;
};
BOOST_DESCRIBE_STRUCT(TPTZFixedAuxiliaryCommand, (), (Command, Description))
using TPTZFixedAuxiliaryCommandArray = std::vector<TPTZFixedAuxiliaryCommand>;

// The class reference of PTZ driver classes.
struct TPTZDriverClassInfo : TDeviceDriverClassInfo {
  TPTZSupportList (*GetPTZSupportList)() = nullptr;
  TPTZJoystickSupportList (*GetPTZJoystickSupportList)() = nullptr;
  TPTZFixedAuxiliaryCommandArray (*GetFixedAuxiliaryCommands)() = nullptr;

  template <class C>
  void Fill(std::string_view name, const TClassInfo* parent) {
    TDeviceDriverClassInfo::Fill<C>(name, parent);
    GetPTZSupportList = &C::GetPTZSupportList;
    GetPTZJoystickSupportList = &C::GetPTZJoystickSupportList;
    GetFixedAuxiliaryCommands = &C::GetFixedAuxiliaryCommands;
  }
};
using TPTZDriverClass = const TPTZDriverClassInfo*;

// The joystick axes of JoystickPTZ: scale, limits (speeds or positions) and
// position of each.
struct TPTZJoystickAxis {
  std::int32_t Scale = 0;
  std::int32_t Min = 0;
  std::int32_t Max = 0;
  std::int32_t Pos = 0;
};
struct TPTZJoystickState {
  TPTZJoystickAxis Pan, Tilt, Zoom, Focus, Iris;
};

class TPTZDriverBase : public TDeviceDriver {
 public:
  using TInfo = TPTZDriverClassInfo;

  // Class-level operations: nothing supported in the base.
  static TPTZSupportList GetPTZSupportList() { return {}; }
  static TPTZJoystickSupportList GetPTZJoystickSupportList() { return {}; }
  static TPTZFixedAuxiliaryCommandArray GetFixedAuxiliaryCommands() { return {}; }

  // vcam: the channel of a device that serves several cameras.
  virtual void SimplePTZ(std::int32_t vcam, TPTZSimpleOperation operation, std::int32_t speed) {}
  // A continuous SimplePTZ in the direction of value's sign, at speed; value 0
  // does nothing. No stop is sent: the concrete driver ends the move.
  virtual void RelativePTZ(std::int32_t vcam, TPTZAROperation operation, std::int32_t value, std::int32_t speed);
  // One SimplePTZ towards (xPos, yPos) of a width x height picture (y grows
  // downwards), at a speed from 1 at the centre to 100 at the edge; nothing
  // inside the dead zone of a tenth of each side around the centre. speed is
  // not used.
  virtual void SimultaneousPT(std::int32_t vcam, std::int32_t xPos, std::int32_t yPos, std::int32_t width,
                              std::int32_t height, std::int32_t speed);
  virtual void AbsolutePTZ(std::int32_t vcam, TPTZAROperation operation, std::int32_t value, std::int32_t speed) {}
  virtual void AreaZoom(std::int32_t vcam, const sentrova::base::TRect& rect, std::int32_t width,
                        std::int32_t height, std::int32_t speed) {}
  virtual void JoystickPTZ(std::int32_t vcam, const TPTZJoystickState& state) {}
  virtual void AutoFocus(std::int32_t vcam, TPTZAutoFocusOperation value) {}
  virtual void AutoIris(std::int32_t vcam, TPTZAutoIrisOperation value) {}
  virtual void MenuCommand(std::int32_t vcam, TPTZMenuOperation operation) {}
  virtual void Pattern(std::int32_t vcam, TPTZPatternOperation operation, std::int32_t pattern) {}
  virtual void GetPresetsList(std::int32_t vcam) {}
  virtual void GoPreset(std::int32_t vcam, std::int32_t value, std::int32_t speed) {}
  virtual void SetPreset(std::int32_t vcam, std::int32_t value, const std::string& name) {}
  virtual void DelPreset(std::int32_t vcam, std::int32_t value) {}
  virtual void Wiper(std::int32_t vcam, TPTZWiperOperation value) {}
  virtual void Auxiliary(std::int32_t vcam, TPTZAuxiliaryOperation operation, std::int32_t value) {}
  virtual void MouseControl(std::int32_t vcam, TPTZMouseOperation operation, std::int32_t xPos, std::int32_t yPos,
                            std::int32_t xRes, std::int32_t yRes, TPTZMouseButton button) {}
  virtual void KeyboardControl(std::int32_t vcam, std::uint16_t key, TShiftState shiftState) {}
  // Clears the position state; PositionMonitoring on.
  virtual void StartPositionMonitoring();
  virtual void StopPositionMonitoring() { PositionMonitoring = false; }

  // The concrete driver's position state (cleared when monitoring starts).
  std::uint8_t PositionState = 0;
  bool PositionMonitoring = false;

  SENTROVA_CLASS_INFO(TPTZDriverBase, TDeviceDriver)
};

// The owned buffer of buffered PTZ drivers: the pending command bytes.
class TPTZCommandBuffer {
 public:
  virtual ~TPTZCommandBuffer() = default;
  std::vector<std::uint8_t> Data;
};

class TPTZDriverBuffered : public TPTZDriverBase {
 public:
  // No buffer until the concrete driver makes one; freed with the driver.
  std::unique_ptr<TPTZCommandBuffer> Buffer;

  SENTROVA_CLASS_INFO(TPTZDriverBuffered, TPTZDriverBase)
};

class TPTZDriver : public TPTZDriverBuffered {
 public:
  explicit TPTZDriver(const TCameraConnectionData& data);
  // Frees every socket of both lists, then the buffered part.
  ~TPTZDriver() override;

  // A new client of protocolClass (made with normal sockets) towards the camera
  // (see UDeviceConnections.h); the caller owns it.
  template <class TProtocol>
  std::unique_ptr<TProtocol> CreateHTTPProtocolOfClass(bool keepAlive) {
    auto http = std::make_unique<TProtocol>(sentrova::net::hsNormal);
    SetUpDeviceHTTPProtocol(*http, ConnectionData, HTTPConnectionMode(keepAlive));
    return http;
  }
  virtual std::unique_ptr<sentrova::net::THTTPProtocol> CreateHTTPProtocol(bool keepAlive);

  TCameraConnectionData ConnectionData;
  // Sockets the driver opened; the lists do not own them, the driver frees them.
  sentrova::net::TTCPSocketList TCPSockets{false};
  sentrova::net::TUDPSocketList UDPSockets{false};

  SENTROVA_CLASS_INFO(TPTZDriver, TPTZDriverBuffered)
};

}  // namespace sentrova::media
