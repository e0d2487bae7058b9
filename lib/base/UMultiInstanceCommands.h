#pragma once
// The two messages that carry instance policies: the names asked for, and the
// policies themselves.
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/UCommCommand.h"
#include "lib/base/UMultiInstance.h"
#include "lib/base/USimpleDataList.h"

namespace sentrova::base {

// Asks for the policies named in Policies. Travels as the Bytes parameter
// "Policies" holding the serialized list.
class TCommCommandGetInstancePolicies : public TCommCommand {
 public:
  TCommCommandGetInstancePolicies() = default;
  explicit TCommCommandGetInstancePolicies(const std::vector<std::string>& policies);
  explicit TCommCommandGetInstancePolicies(std::string_view policy);

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;

  TSerializableStringList Policies;
  SENTROVA_CLASS(TCommCommandGetInstancePolicies, (TCommCommand), ())
};

// Carries policies as a property set. Travels as the Bytes parameter
// "Policies" holding the serialized set.
class TCommCommandInstancePolicies : public TCommCommand {
 public:
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;

  TMultiInstanceProperties Policies;
  SENTROVA_CLASS(TCommCommandInstancePolicies, (TCommCommand), ())
};

}  // namespace sentrova::base
