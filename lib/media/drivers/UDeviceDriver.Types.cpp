/*
 * Builds and serialises the extra connection ports, extra parameters and per-driver-kind parameter
 * groups that device drivers declare. Each record saves and loads itself as a parameter record.
 * The arrays are searched by a key that ignores case (port type or parameter name) or by exact
 * driver type, and they are merged with optional skipping of keys already present. They are
 * written either into a shared parameter set under a dotted prefix or into a standalone byte
 * block. Ports and parameters are read with missingRaises true, and driver groups with it false.
 */
#include "lib/media/drivers/UDeviceDriver.Types.h"

#include <exception>
#include <utility>

#include "lib/base/UFuncoes.h"

namespace sentrova::media {

using sentrova::base::DeserializeParamRecord;
using sentrova::base::ReadParamRecordList;
using sentrova::base::SerializeParamRecord;
using sentrova::base::TextEquals;
using sentrova::base::WriteParamRecordList;

namespace {

// The first item whose key (a member) equals key without regard to case.
template <class T>
int IndexOfKey(const std::vector<T>& items, std::string T::*member, std::string_view key) {
  // A linear scan where the first match wins, so with duplicate keys only the earliest is ever
  // found.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (TextEquals(items[i].*member, key)) return static_cast<int>(i);
  return -1;
}

template <class T>
void AddByKey(std::vector<T>& dest, const std::vector<T>& source, std::string T::*member, bool skipExisting) {
  // Copying first keeps the loop valid when push_back reallocates dest. When dest is source and
  // skipExisting is set, every item is found already and nothing is added.
  const std::vector<T> copy = source;  // source may be dest itself
  for (const T& item : copy)
    if (!skipExisting || IndexOfKey(dest, member, item.*member) < 0) dest.push_back(item);
}

// The record list under a prefix (after the set's dotted naming): count under
// P + "CO", items under P + "REC" + i, or under the bare "REC" + i.
template <class T>
void SaveList(const std::vector<T>& items, TCommParams& params, std::string prefix, bool prefixedItems) {
  params.DottedParamPrefix(prefix);
  WriteParamRecordList(items, params, prefix + "CO", prefixedItems ? prefix + "REC" : "REC");
}

template <class T>
void ReadList(std::vector<T>& items, const TCommParams& params, std::string prefix, bool prefixedItems,
              bool missingRaises) {
  params.DottedParamPrefix(prefix);
  ReadParamRecordList(items, params, prefix + "CO", prefixedItems ? prefix + "REC" : "REC", missingRaises);
}

template <class T>
TBytes ListToBytes(const std::vector<T>& items) {
  TCommParams params;
  // A standalone block uses the bare keys "CO" and "REC" with no prefix.
  WriteParamRecordList(items, params, "CO", "REC");
  return params.Serialize();
}

template <class T>
bool ListFromBytes(std::vector<T>& items, const TBytes& data, bool missingRaises) {
  try {
    TCommParams params;
    params.Deserialize(data);
    ReadParamRecordList(items, params, "CO", "REC", missingRaises);
    return true;
  } catch (const std::exception&) {
    // Any std::exception from decoding or from reading the records becomes false.
    return false;
  }
}

}  // namespace

// --- Records

TDeviceDriverExtraConnectionPort TDeviceDriverExtraConnectionPort::Create(std::string_view portType,
                                                                          std::int32_t defaultPort, bool active) {
  // The braces follow the struct's member order, with active first.
  return {active, std::string(portType), defaultPort};
}

TBytes TDeviceDriverExtraConnectionPort::Save() const { return SerializeParamRecord(*this); }

bool TDeviceDriverExtraConnectionPort::Load(const TBytes& data) { return DeserializeParamRecord(*this, data); }

TDeviceDriverExtraParameter TDeviceDriverExtraParameter::Create(std::string_view parameter, std::string_view value) {
  return {std::string(parameter), std::string(value)};
}

TBytes TDeviceDriverExtraParameter::Save() const { return SerializeParamRecord(*this); }

bool TDeviceDriverExtraParameter::Load(const TBytes& data) { return DeserializeParamRecord(*this, data); }

TDeviceDriverExtraParameterDriver TDeviceDriverExtraParameterDriver::Create(
    std::uint8_t driverType, TDeviceDriverExtraParametersArray extraParameters) {
  return {driverType, std::move(extraParameters)};
}

TBytes TDeviceDriverExtraParameterDriver::Save() const { return SerializeParamRecord(*this); }

bool TDeviceDriverExtraParameterDriver::Load(const TBytes& data) { return DeserializeParamRecord(*this, data); }

// --- Ports

int IndexOfExtraConnectionPort(const TDeviceDriverExtraConnectionPortArray& ports, std::string_view portType) {
  // Port types match without regard to case.
  return IndexOfKey(ports, &TDeviceDriverExtraConnectionPort::PortType, portType);
}

void AddExtraConnectionPorts(TDeviceDriverExtraConnectionPortArray& dest,
                             const TDeviceDriverExtraConnectionPortArray& source, bool skipExisting) {
  AddByKey(dest, source, &TDeviceDriverExtraConnectionPort::PortType, skipExisting);
}

void ClearExtraConnectionPorts(TDeviceDriverExtraConnectionPortArray& ports) { ports.clear(); }

void SaveExtraConnectionPortsParams(const TDeviceDriverExtraConnectionPortArray& ports, TCommParams& params,
                                    std::string prefix) {
  SaveList(ports, params, std::move(prefix), true);
}

void ReadExtraConnectionPortsParams(TDeviceDriverExtraConnectionPortArray& ports, const TCommParams& params,
                                    std::string prefix) {
  // Ports and parameters both pass true for prefixed items and for missingRaises.
  ReadList(ports, params, std::move(prefix), true, true);
}

TBytes ExtraConnectionPortsToBytes(const TDeviceDriverExtraConnectionPortArray& ports) { return ListToBytes(ports); }

bool ExtraConnectionPortsFromBytes(TDeviceDriverExtraConnectionPortArray& ports, const TBytes& data) {
  return ListFromBytes(ports, data, true);
}

// --- Parameters

int IndexOfExtraParameter(const TDeviceDriverExtraParametersArray& parameters, std::string_view parameter) {
  return IndexOfKey(parameters, &TDeviceDriverExtraParameter::Parameter, parameter);
}

void AddExtraParameters(TDeviceDriverExtraParametersArray& dest, const TDeviceDriverExtraParametersArray& source,
                        bool skipExisting) {
  AddByKey(dest, source, &TDeviceDriverExtraParameter::Parameter, skipExisting);
}

void SaveExtraParametersParams(const TDeviceDriverExtraParametersArray& parameters, TCommParams& params,
                               std::string prefix) {
  SaveList(parameters, params, std::move(prefix), true);
}

void ReadExtraParametersParams(TDeviceDriverExtraParametersArray& parameters, const TCommParams& params,
                               std::string prefix) {
  ReadList(parameters, params, std::move(prefix), true, true);
}

// --- Parameters per driver kind

int IndexOfExtraParameterDriver(const TDeviceDriverExtraParameterDriverArray& drivers, std::uint8_t driverType) {
  // Driver types compare exactly, and the first entry of a type wins.
  for (std::size_t i = 0; i < drivers.size(); ++i)
    if (drivers[i].DriverType == driverType) return static_cast<int>(i);
  return -1;
}

void AddExtraParameterDriver(TDeviceDriverExtraParameterDriverArray& dest, std::uint8_t driverType,
                             const TDeviceDriverExtraParametersArray& parameters) {
  // An empty parameter set adds nothing, so this function never creates an empty group.
  if (parameters.empty()) return;
  const int index = IndexOfExtraParameterDriver(dest, driverType);
  // A new driver type gets a copy of all the parameters, duplicates included, while an existing
  // type gets only the names it lacks. Example: existing {A} and incoming {a, B} adds only B.
  if (index < 0) dest.push_back({driverType, parameters});
  else AddExtraParameters(dest[static_cast<std::size_t>(index)].ExtraParameters, parameters, true);
}

void ClearExtraParameterDrivers(TDeviceDriverExtraParameterDriverArray& drivers) { drivers.clear(); }

void SaveExtraParameterDriversParams(const TDeviceDriverExtraParameterDriverArray& drivers, TCommParams& params,
                                     std::string prefix) {
  // Driver groups keep their items under the bare "REC" keys, unlike ports and parameters.
  SaveList(drivers, params, std::move(prefix), false);
}

void ReadExtraParameterDriversParams(TDeviceDriverExtraParameterDriverArray& drivers, const TCommParams& params,
                                     std::string prefix) {
  // Read with missingRaises false, the same as ExtraParameterDriversFromBytes.
  ReadList(drivers, params, std::move(prefix), false, false);
}

TBytes ExtraParameterDriversToBytes(const TDeviceDriverExtraParameterDriverArray& drivers) {
  return ListToBytes(drivers);
}

bool ExtraParameterDriversFromBytes(TDeviceDriverExtraParameterDriverArray& drivers, const TBytes& data) {
  return ListFromBytes(drivers, data, false);
}

}  // namespace sentrova::media
