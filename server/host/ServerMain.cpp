// DossivaServer: runs in the foreground until SIGTERM or SIGINT, which stop it in
// order. A start-up that fails (the cause is in the log files) ends the program with
// status 1.
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>

#include "base/Settings.h"
#include "lib/base/ULibraryLog.h"
#include "server/core/Log.h"
#include "server/host/SystemInitialization.h"

int main() {
  // Every thread started from here on inherits the blocked set, so the stop signals
  // reach only the sigwait below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // Up to 1024 client connections at once, each with its socket, besides the database
  // connections and the files: the usual soft limit of 1024 descriptors is too low.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  // What the class library refuses on its own (damaged stored data, a bad peer
  // answer) goes to the server's error log.
  sentrova::base::SetLibraryLogHandler(
      [](std::string_view message) { dossiva::server::core::LogError(message); });

  int status = 1;
  {
    dossiva::server::host::TSystemInitialization system;
    if (system.Start()) {
      int received = 0;
      while (sigwait(&stopSignals, &received) != 0) {
      }
      status = 0;
    } else {
      const auto logs = dossiva::base::ProgramFolder() / "logs";
      std::fprintf(stderr, "DossivaServer: start-up failed; the cause is in the log files in %s\n",
                   logs.c_str());
    }
  }
  return status;
}
