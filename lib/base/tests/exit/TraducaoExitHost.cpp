// A host that returns from main while a thread of its own still translates: a
// global thread timer, or a global worker pool with one work item, whose handler
// translates in a loop until its timer or item is freed, which happens only
// while the program's static objects go. Every answer must be the text or the
// key itself.
//
//   sentrova_traducao_exit_host timer|scheduler lists|nolists
//
// "lists" runs the start-up list first and the shut-down list before main
// returns; "nolists" runs neither (the first translation, on the thread, makes
// the module). Exits 0; 2 on a wrong answer, 1 on wrong arguments.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "lib/base/UProcRegistry.h"
#include "lib/base/UTThreadTimer.h"
#include "lib/base/UThreads.h"
#include "lib/base/UTraducao.h"

using namespace sentrova::base;

namespace {

std::atomic<int> gTranslations{0};

template <class Stop>
void TranslateUntil(Stop stop) {
  while (!stop()) {
    const std::string text = TranslateText("IDS_11002");
    if (text != "Sim" && text != "IDS_11002") {
      std::fputs("wrong translation of IDS_11002\n", stderr);
      std::_Exit(2);
    }
    gTranslations.fetch_add(1);
  }
}

}  // namespace

// The host's globals: made before main, so freed after everything made while it
// runs, the translation module among them.
TThreadTimer gTimer(TThreadTimerPrecision::pcHighest, "exit timer");
TWorkerThreadsScheduler gScheduler(1, TThreadPriority::tpNormal, "exit pool");
TWorkerThread gItem(&gScheduler);

int main(int argc, char** argv) {
  if (argc != 3) return 1;
  const std::string_view thread = argv[1];
  const std::string_view lists = argv[2];
  if ((thread != "timer" && thread != "scheduler") || (lists != "lists" && lists != "nolists")) return 1;

  if (lists == "lists") RunInitializationProcs();
  if (thread == "timer") {
    gTimer.SetInterval(0);
    gTimer.SetOnTimer([](TThreadTimer& sender) { TranslateUntil([&] { return sender.Terminated(); }); });
    gTimer.SetEnabled(true);
  } else {
    gItem.OnExecute = [](TWorkerThread& sender) { TranslateUntil([&] { return sender.Terminated(); }); };
    gItem.Work();
  }
  while (gTranslations.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (lists == "lists") RunFinalizationProcs();
  return 0;
}
