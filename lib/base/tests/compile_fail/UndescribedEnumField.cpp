// Must not compile: a record field of an enumeration without a description
// would otherwise vanish from the record's parameter set.
#include "lib/base/USerialization.h"

namespace {
enum class TUndescribed { udA, udB };
struct TRecord {
  TUndescribed Kind = TUndescribed::udA;
};
BOOST_DESCRIBE_STRUCT(TRecord, (), (Kind))
}  // namespace

int main() {
  TRecord r;
  return static_cast<int>(sentrova::base::TRecordSerialization::Serialize(r).size());
}
