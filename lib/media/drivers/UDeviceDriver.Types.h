#pragma once
// What a driver class declares beyond a device's address and port: extra
// network ports, extra named parameters, and extra parameters per kind of
// driver; with their array helpers and their parameter-set layouts.
//
// Each record's Save is its parameter set in binary form (the record walker:
// Booleans as Boolean, numbers as Integer, texts as String); Load reads every
// field over its default. The arrays travel as record lists under a prefix P:
// Integer P + "CO", then Bytes P + "REC0", P + "REC1", ... each item's Save;
// the list of parameter drivers names its items "REC" + i without the prefix,
// which stored camera configurations carry.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "lib/base/UCommParams.h"
#include "lib/base/UParamRecords.h"

namespace sentrova::media {

using sentrova::base::TBytes;
using sentrova::base::TCommParams;

struct TDeviceDriverExtraConnectionPort {
  bool Active = false;
  std::string PortType;  // the port's role, a free text chosen by the driver class
  std::int32_t Port = 0;

  static TDeviceDriverExtraConnectionPort Create(std::string_view portType, std::int32_t defaultPort, bool active);
  TBytes Save() const;
  // Every field over its default ("Active" False, "PortType" empty, "Port" 0);
  // false only when the read raises.
  bool Load(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TDeviceDriverExtraConnectionPort, (), (Active, PortType, Port))

struct TDeviceDriverExtraParameter {
  std::string Parameter;  // the name
  std::string Value;

  static TDeviceDriverExtraParameter Create(std::string_view parameter, std::string_view value);
  TBytes Save() const;
  bool Load(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TDeviceDriverExtraParameter, (), (Parameter, Value))

using TDeviceDriverExtraConnectionPortArray = std::vector<TDeviceDriverExtraConnectionPort>;
using TDeviceDriverExtraParametersArray = std::vector<TDeviceDriverExtraParameter>;

// Extra parameters for one kind of driver (the 8-bit driver-kind code).
struct TDeviceDriverExtraParameterDriver {
  std::uint8_t DriverType = 0;
  TDeviceDriverExtraParametersArray ExtraParameters;  // "ExtraParametersCO", "ExtraParametersREC0", ...

  static TDeviceDriverExtraParameterDriver Create(std::uint8_t driverType,
                                                  TDeviceDriverExtraParametersArray extraParameters);
  TBytes Save() const;
  // False also when the count promises a parameter item the set lacks.
  bool Load(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TDeviceDriverExtraParameterDriver, (), (DriverType, ExtraParameters))

using TDeviceDriverExtraParameterDriverArray = std::vector<TDeviceDriverExtraParameterDriver>;

// --- Ports

// The first port whose PortType equals portType without regard to case; -1 when none.
int IndexOfExtraConnectionPort(const TDeviceDriverExtraConnectionPortArray& ports, std::string_view portType);
// Appends the ports of source in order; with skipExisting, a port whose
// PortType dest already holds (without regard to case) is left out, so the
// first declaration of a port type wins.
void AddExtraConnectionPorts(TDeviceDriverExtraConnectionPortArray& dest,
                             const TDeviceDriverExtraConnectionPortArray& source, bool skipExisting);
void ClearExtraConnectionPorts(TDeviceDriverExtraConnectionPortArray& ports);
void SaveExtraConnectionPortsParams(const TDeviceDriverExtraConnectionPortArray& ports, TCommParams& params,
                                    std::string prefix);
// Sized by P + "CO" (0 when missing), never beyond the parameters the set
// holds; an item the count promises but the set lacks raises EParamNotFound.
void ReadExtraConnectionPortsParams(TDeviceDriverExtraConnectionPortArray& ports, const TCommParams& params,
                                    std::string prefix);
TBytes ExtraConnectionPortsToBytes(const TDeviceDriverExtraConnectionPortArray& ports);
// False when the read raises.
bool ExtraConnectionPortsFromBytes(TDeviceDriverExtraConnectionPortArray& ports, const TBytes& data);

// --- Parameters

int IndexOfExtraParameter(const TDeviceDriverExtraParametersArray& parameters, std::string_view parameter);
void AddExtraParameters(TDeviceDriverExtraParametersArray& dest, const TDeviceDriverExtraParametersArray& source,
                        bool skipExisting);
void SaveExtraParametersParams(const TDeviceDriverExtraParametersArray& parameters, TCommParams& params,
                               std::string prefix);
// As ReadExtraConnectionPortsParams.
void ReadExtraParametersParams(TDeviceDriverExtraParametersArray& parameters, const TCommParams& params,
                               std::string prefix);

// --- Parameters per driver kind

int IndexOfExtraParameterDriver(const TDeviceDriverExtraParameterDriverArray& drivers, std::uint8_t driverType);
// Nothing when parameters is empty; a new item for a driver kind dest lacks;
// otherwise the parameters join that item's, names it already holds left out.
void AddExtraParameterDriver(TDeviceDriverExtraParameterDriverArray& dest, std::uint8_t driverType,
                             const TDeviceDriverExtraParametersArray& parameters);
void ClearExtraParameterDrivers(TDeviceDriverExtraParameterDriverArray& drivers);
// Count under P + "CO", items under the bare "REC" + i.
void SaveExtraParameterDriversParams(const TDeviceDriverExtraParameterDriverArray& drivers, TCommParams& params,
                                     std::string prefix);
// Sized as the other readers; a missing item reads as an empty driver item.
void ReadExtraParameterDriversParams(TDeviceDriverExtraParameterDriverArray& drivers, const TCommParams& params,
                                     std::string prefix);
TBytes ExtraParameterDriversToBytes(const TDeviceDriverExtraParameterDriverArray& drivers);
bool ExtraParameterDriversFromBytes(TDeviceDriverExtraParameterDriverArray& drivers, const TBytes& data);

}  // namespace sentrova::media
