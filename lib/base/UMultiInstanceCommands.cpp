/*
 * Both policy commands carry their Policies as one bytes parameter named "Policies", written from
 * Policies.Serialize() and read back with Policies.Deserialize(). Any exception while loading
 * becomes false. The two classes are registered through a procedure added at static
 * initialization.
 */
#include "lib/base/UMultiInstanceCommands.h"

namespace sentrova::base {

constexpr std::string_view kPoliciesParam = "Policies";

TCommCommandGetInstancePolicies::TCommCommandGetInstancePolicies(const std::vector<std::string>& policies) {
  for (const auto& policy : policies) Policies.Add(policy);
}

TCommCommandGetInstancePolicies::TCommCommandGetInstancePolicies(std::string_view policy) {
  Policies.Add(std::string(policy));
}

bool TCommCommandGetInstancePolicies::SaveParams(TCommParams& params) {
  params.CreateBytesParam(kPoliciesParam, Policies.Serialize());
  return true;
}

bool TCommCommandGetInstancePolicies::LoadParams(TCommParams& params) {
  try {
    return Policies.Deserialize(params.ReadBytesParam(kPoliciesParam, true, {}));
  } catch (...) {
    return false;
  }
}

bool TCommCommandInstancePolicies::SaveParams(TCommParams& params) {
  params.CreateBytesParam(kPoliciesParam, Policies.Serialize());
  return true;
}

bool TCommCommandInstancePolicies::LoadParams(TCommParams& params) {
  try {
    return Policies.Deserialize(params.ReadBytesParam(kPoliciesParam));
  } catch (...) {
    return false;
  }
}

namespace {

void RegisterInstancePolicyCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandGetInstancePolicies>());
  RegisterCommandClass(CommandClassOf<TCommCommandInstancePolicies>());
}

// The comma expression calls AddCommandRegistrationProc while this file's statics are initialized
// and stores true. Both classes are registered when the registration procedures run.
const bool registered = (AddCommandRegistrationProc(&RegisterInstancePolicyCommands), true);

}  // namespace

}  // namespace sentrova::base
