#pragma once
// Conversion failures of the helpers (text to number, date-time, GUID, JSON kind).
// They are outside the EError family: the web engine renders them with its standard
// error body under their class name.
#include <stdexcept>
#include <string>

namespace dossiva::base {

// Text that cannot be read as the asked type.
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

// A value of one kind used as another (a JSON array where an object is asked, ...).
class EInvalidCast : public std::runtime_error {
 public:
  explicit EInvalidCast(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace dossiva::base
