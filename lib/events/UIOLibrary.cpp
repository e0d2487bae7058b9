/*
 * Writes and reads the three virtual-port fields as named parameters behind a prefix, and gives
 * the caption of a port state.
 */
#include "lib/events/UIOLibrary.h"

#include "lib/base/UTraducao.h"

namespace sentrova::events {

void TVirtualIOData::SaveParams(sentrova::base::TCommParams& params, std::string prefix) const {
  // SaveParams and ReadParams both pass the prefix through DottedParamPrefix before building any
  // name, so they produce the same parameter names.
  params.DottedParamPrefix(prefix);
  params.CreateIntegerParam(prefix + "DigitalPortCount", DigitalPortCount);
  params.CreateIntegerParam(prefix + "DigitalPortState", DigitalPortState);
  params.CreateBooleanParam(prefix + "Persistent", Persistent);
}

void TVirtualIOData::ReadParams(const sentrova::base::TCommParams& params, std::string prefix) {
  params.DottedParamPrefix(prefix);
  const TVirtualIOData defaults;
  DigitalPortCount = params.ReadIntegerParam(prefix + "DigitalPortCount", true, defaults.DigitalPortCount);
  const std::int32_t state = params.ReadIntegerParam(prefix + "DigitalPortState", true, defaults.DigitalPortState);
  // A stored state outside the int8 range of TDigitalPortState would wrap on the cast, so it falls
  // back to the default 1. For example, 300 reads as 1, while -1 stays -1.
  DigitalPortState = state >= -128 && state <= 127 ? static_cast<TDigitalPortState>(state) : defaults.DigitalPortState;
  Persistent = params.ReadBooleanParam(prefix + "Persistent", true, defaults.Persistent);
}

std::string DigitalPortStateCaption(int state) {
  switch (state) {
    case -1: return sentrova::base::TranslateText("IDS_290000");
    case 1: return sentrova::base::TranslateText("IDS_290001");
    case 0: return sentrova::base::TranslateText("IDS_290002");
    default: return {};
  }
}

}  // namespace sentrova::events
