#pragma once
// The virtual digital ports of a device and the captions of a port state.
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/describe/enum.hpp>

#include "lib/base/UCommParams.h"
#include "lib/base/USerialization.h"

namespace sentrova::events {

enum class TIOSupport : std::uint8_t { ioInput, ioOutput };
BOOST_DESCRIBE_ENUM(TIOSupport, ioInput, ioOutput)
using TIOSupportList = sentrova::base::TSet<TIOSupport, 1>;

// -1 unknown, 0 closed, 1 open.
using TDigitalPortState = std::int8_t;

struct TVirtualIOData {
  std::int32_t DigitalPortCount = 0;
  TDigitalPortState DigitalPortState = 1;
  bool Persistent = false;

  void SetDefaults() { *this = TVirtualIOData{}; }
  // Integer "DigitalPortCount", Integer "DigitalPortState", Boolean
  // "Persistent", each behind the (dotted) prefix.
  void SaveParams(sentrova::base::TCommParams& params, std::string prefix) const;
  // A missing or mistyped value takes its fixed default (0, 1, False).
  void ReadParams(const sentrova::base::TCommParams& params, std::string prefix);
};
BOOST_DESCRIBE_STRUCT(TVirtualIOData, (), (DigitalPortCount, DigitalPortState, Persistent))

// The translated caption of -1, 0 and 1; empty for any other value.
std::string DigitalPortStateCaption(int state);

}  // namespace sentrova::events
