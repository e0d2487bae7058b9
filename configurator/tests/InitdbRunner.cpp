// Runs one database cluster initialisation as the configurator's page does, without a
// window, so that a test can end the program while initdb runs.
// Arguments: the data directory, the account initdb runs as ("" for this one) and the
// settings file the password comes from. initdb's output goes to standard output;
// the exit status is initdb's, or 100 when the run failed before.
#include <cstdio>

#include "configurator/DatabaseInit.h"

int main(int argc, char** argv) {
  using namespace dossiva::configurator;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DATA_DIRECTORY ACCOUNT SETTINGS_FILE\n", argv[0]);
    return 2;
  }
  auto options = DefaultDatabaseInitOptions();
  options.dataDirectory = argv[1];
  options.account = argv[2];
  const std::filesystem::path settings = argv[3];
  options.password = [settings] { return DatabasePasswordFrom(settings); };
  int status = 100;
  TDatabaseInit init(options);
  init.OnProgress = [](const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  };
  init.OnComplete = [&](int exitCode) { status = exitCode; };
  init.OnError = [](TDatabaseInitError, const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); };
  init.Start();
  init.WaitFor();
  return status;
}
