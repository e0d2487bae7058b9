#pragma once
// The process-wide registry of start-up and shut-down procedures.
//
// Library units do not start their threads, shared contexts and registrations
// while the program loads: each hands a start-up procedure (and, as a rule, a
// matching shut-down procedure) to this registry from a static registration
// object, and a host runs the start-up list once when it starts and the
// shut-down list once when it stops. Units that register A, then B, then C leave
// the start-up list A, B, C and the shut-down list C, B, A.
//
// The lists are created on first use and freed when the program unloads without
// calling anything. No lock: registration happens while the program loads, and a
// host runs the lists on one thread before other threads use the library.
#include <cstddef>
#include <string>
#include <vector>

namespace sentrova::base {

using TInitProc = void (*)();
using TInitProcList = std::vector<TInitProc>;

// Appends to the start-up list.
void RegisterInitializationProc(TInitProc proc);
// Inserts at the front of the shut-down list.
void RegisterFinalizationProc(TInitProc proc);
TInitProcList& GetInitializationProcs();
TInitProcList& GetFinalizationProcs();

// One procedure of a run that raised.
struct TProcFailure {
  std::size_t Index = 0;  // position in the list that was run
  std::string Message;    // what() of the exception, or "unknown exception"
};

// Runners for hosts and tests. Each calls the procedures of its list in list
// order, as the list stood when the run began (a procedure registered during the
// run is not run by it); a procedure that raises is reported and the run goes on
// with the next one. The lists are left as they are.
std::vector<TProcFailure> RunInitializationProcs();
std::vector<TProcFailure> RunFinalizationProcs();

// Registers a unit's procedures when its translation unit loads:
//   static const TUnitProcs unitProcs(&StartUp, &ShutDown);
// Either may be nullptr (nothing registered for it).
struct TUnitProcs {
  TUnitProcs(TInitProc startUp, TInitProc shutDown) {
    if (startUp != nullptr) RegisterInitializationProc(startUp);
    if (shutDown != nullptr) RegisterFinalizationProc(shutDown);
  }
};

}  // namespace sentrova::base
