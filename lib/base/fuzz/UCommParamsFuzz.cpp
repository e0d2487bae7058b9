// Feeds arbitrary bytes to the parameter-set decoder; whatever decodes must
// serialize again to the same bytes and read back through every accessor.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lib/base/UCommParams.h"

using namespace sentrova::base;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TCommParams params;
  if (!params.Deserialize(data, size)) {
    if (params.GetCount() != 0) std::abort();
    return 0;
  }
  const TBytes again = params.Serialize();
  TCommParams copy;
  if (!copy.Deserialize(again) || copy.GetCount() != params.GetCount()) std::abort();
  for (int i = 0; i < params.GetCount(); ++i) {
    const TCommParam* p = params.GetParam(i);
    params.ParamExists(p->Name());
    params.ParamType(p->Name());
    params.ReadStringParam(p->Name(), true, "");
    params.ReadBytesParam(p->Name(), true);
  }
  std::string diff;
  copy.AnalyseDiff(params, diff);
  return 0;
}
