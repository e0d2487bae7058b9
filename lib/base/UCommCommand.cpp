/*
 * Keeps the process-wide table that maps message names to message classes, and lets each message
 * cache its own parameter set. Units append registration procedures with
 * AddCommandRegistrationProc. Start-up runs them through RunCommandRegistrationProcs, and each
 * calls RegisterCommandClass, which creates the mapping on demand and inserts the class in name
 * order. A receiver finds a class by binary search through LocateCommandClass. Shut-down drops the
 * mapping with FreeCommandMapping.
 */
#include "lib/base/UCommCommand.h"

#include "lib/base/UProcRegistry.h"

namespace sentrova::base {

// ---------------------------------------------------------------------------
// TCommCommand

bool TCommCommand::SaveParams(TCommParams& params) { return TClassSerialization::SaveClassParams(*this, params); }

bool TCommCommand::LoadParams(TCommParams& params) { return TClassSerialization::LoadClassParams(*this, params); }

TCommParams& TCommCommand::GetParams() {
  // An empty set counts as not yet filled, so a message with no fields runs SaveParams again on
  // every call.
  if (params_.GetCount() == 0) SaveParams(params_);
  return params_;
}

// ---------------------------------------------------------------------------
// TCommCommandMapping

int TCommCommandMapping::FindInsertIndex(std::string_view name) const {
  // This is a lower-bound search. Names at or below lo sort before name, and names at hi or above
  // do not. With A, C, E and name D: mid 1 (C) sets lo to 1, mid 2 (E) sets hi to 2, and 2 is
  // returned.
  int lo = -1, hi = Count();
  while (lo < hi - 1) {
    const int mid = (lo + hi) / 2;
    const int c = TextCompare(classes_[static_cast<std::size_t>(mid)]->Name, name);
    if (c < 0) {
      lo = mid;
    } else {
      hi = mid;
      // The list holds no duplicates, so an equal name is the answer and the search can stop.
      if (c == 0) break;
    }
  }
  return hi;
}

void TCommCommandMapping::Add(TCommCommandClass commandClass) {
  if (!commandClass) throw std::invalid_argument("No command class given");
  const int i = FindInsertIndex(commandClass->Name);
  // The insert index lands on an equal name when one exists, so one comparison detects the
  // duplicate.
  if (i < Count() && TextCompare(classes_[static_cast<std::size_t>(i)]->Name, commandClass->Name) == 0)
    throw std::runtime_error("Command " + std::string(commandClass->Name) + " already registered");
  classes_.insert(classes_.begin() + i, commandClass);
}

TCommCommandClass TCommCommandMapping::LocateCommandClass(std::string_view command) const {
  // hi starts at the last index and ends at the first name not smaller than command, or at the
  // last entry. An empty list leaves hi at -1, so nullptr is returned.
  int lo = -1, hi = Count() - 1;
  while (lo < hi - 1) {
    const int mid = (lo + hi) / 2;
    if (TextCompare(classes_[static_cast<std::size_t>(mid)]->Name, command) < 0) lo = mid;
    else hi = mid;
  }
  if (hi >= 0 && hi < Count() && TextCompare(classes_[static_cast<std::size_t>(hi)]->Name, command) == 0)
    return classes_[static_cast<std::size_t>(hi)];
  return nullptr;
}

// ---------------------------------------------------------------------------
// Process-wide registry

namespace {
std::unique_ptr<TCommCommandMapping>& Registry() {
  static std::unique_ptr<TCommCommandMapping> registry;
  return registry;
}

// The library's start-up runs the registrations; its shut-down frees the registry.
const TUnitProcs unitProcs(&RunCommandRegistrationProcs, &FreeCommandMapping);
}  // namespace

std::vector<TCommandRegistrationProc>& CommandRegistrationProcs() {
  static std::vector<TCommandRegistrationProc> procs;
  return procs;
}

void AddCommandRegistrationProc(TCommandRegistrationProc proc) {
  if (proc) CommandRegistrationProcs().push_back(proc);
}

void RegisterCommandClass(TCommCommandClass commandClass) {
  auto& registry = Registry();
  // The first registration creates the mapping, and so does the first one after
  // FreeCommandMapping.
  if (!registry) registry = std::make_unique<TCommCommandMapping>();
  registry->Add(commandClass);
}

void RunCommandRegistrationProcs() {
  // A procedure may add further procedures; walk by index.
  auto& procs = CommandRegistrationProcs();
  // The size is read again on every pass, so procedures appended during the walk are run too.
  for (std::size_t i = 0; i < procs.size(); ++i) procs[i]();
}

void FreeCommandMapping() { Registry().reset(); }

const TCommCommandMapping* CommandMapping() { return Registry().get(); }

TCommCommandClass LocateCommandClass(std::string_view command) {
  const auto* registry = CommandMapping();
  return registry ? registry->LocateCommandClass(command) : nullptr;
}

}  // namespace sentrova::base
