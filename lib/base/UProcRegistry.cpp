/*
 * Keeps the start-up and shut-down lists as function-local statics, created on first use, and runs
 * either one through a shared runner that reports, without stopping, each procedure that raises.
 */
#include "lib/base/UProcRegistry.h"

#include <exception>

namespace sentrova::base {
namespace {

std::vector<TProcFailure> RunList(const TInitProcList& live) {
  // The run walks a copy, so a procedure that registers another cannot invalidate the iteration or
  // extend this run.
  const TInitProcList snapshot = live;
  std::vector<TProcFailure> failures;
  for (std::size_t i = 0; i < snapshot.size(); ++i) {
    if (snapshot[i] == nullptr) continue;
    try {
      snapshot[i]();
    } catch (const std::exception& e) {
      failures.push_back({i, e.what()});
    } catch (...) {
      failures.push_back({i, "unknown exception"});
    }
  }
  return failures;
}

}  // namespace

TInitProcList& GetInitializationProcs() {
  static TInitProcList list;
  return list;
}

TInitProcList& GetFinalizationProcs() {
  static TInitProcList list;
  return list;
}

void RegisterInitializationProc(TInitProc proc) { GetInitializationProcs().push_back(proc); }

void RegisterFinalizationProc(TInitProc proc) {
  auto& list = GetFinalizationProcs();
  // Inserting at the front gives the shut-down list the reverse of registration order.
  list.insert(list.begin(), proc);
}

std::vector<TProcFailure> RunInitializationProcs() { return RunList(GetInitializationProcs()); }

std::vector<TProcFailure> RunFinalizationProcs() { return RunList(GetFinalizationProcs()); }

}  // namespace sentrova::base
