#include "lib/base/UConfigKeys.h"

#include "lib/base/UMultiInstance.h"

namespace sentrova::base {

TConfigKeyTable MakeConfigKeyTable(const TQUID& instanceId) {
  TConfigKeyTable t;
  t.Base = instanceId.IsEmpty() ? "Software\\Sentrova" : "Software\\Sentrova " + instanceId.ToString();
  t.Base32 = "Software\\Wow6432Node\\Sentrova";
#define SENTROVA_CONFIG_KEY_BUILD(field, parent, name) t.field = t.parent + "\\" + name;
  SENTROVA_CONFIG_KEYS(SENTROVA_CONFIG_KEY_BUILD)
#undef SENTROVA_CONFIG_KEY_BUILD
  return t;
}

const TConfigKeyTable& ConfigKeys() {
  static const TConfigKeyTable table = MakeConfigKeyTable(TMultiInstance::InstanceID());
  return table;
}

void BuildConfigKeyTable() { (void)ConfigKeys(); }

namespace {
// The table (and with it the one reading of the instance switch) exists before
// any start-up procedure runs.
const bool keyTableBuilt = (BuildConfigKeyTable(), true);
}  // namespace

}  // namespace sentrova::base
