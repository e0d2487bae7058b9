#pragma once
// Creates the PostgreSQL database cluster: runs initdb as the postgres account with the
// superuser password the server expects, on a thread of its own, and reports initdb's
// output as it comes.
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace dossiva::configurator {

enum class TDatabaseInitError {
  ieError,   // a failure without a text of its own
  ieCustom,  // the message holds the text
};

struct TDatabaseInitOptions {
  std::filesystem::path initdb;         // absolute path of initdb
  std::filesystem::path dataDirectory;  // the cluster's folder
  std::string account;                  // system account initdb runs as
  // The superuser password, asked for on the thread before anything is made; an
  // exception (base::TSettingsError) stops the run with its message.
  std::function<std::string()> password;
};

// initdb in the PostgreSQL folder, the data directory, the postgres account and the
// password from the settings file beside the program.
TDatabaseInitOptions DefaultDatabaseInitOptions();

// The password the server will connect with: `database_password` of that settings file,
// else the built-in one. Throws base::TSettingsError when the file is there but cannot be
// read, since the built-in password would then make a cluster the server cannot use.
std::string DatabasePasswordFrom(const std::filesystem::path& settingsFile);

// initdb's arguments for a data directory and a password file.
std::vector<std::string> InitdbArguments(const std::filesystem::path& dataDirectory,
                                         const std::filesystem::path& passwordFile);

// Bytes of `buffer` that form whole UTF-8 characters; an incomplete character at its end
// stays for the next chunk.
std::size_t CompleteUtf8Prefix(std::string_view buffer);

class TDatabaseInit {
 public:
  explicit TDatabaseInit(TDatabaseInitOptions options);
  // Waits for a running initialisation (and so for initdb) to end.
  ~TDatabaseInit();
  TDatabaseInit(const TDatabaseInit&) = delete;
  TDatabaseInit& operator=(const TDatabaseInit&) = delete;

  // Called on the initialisation's own thread, each only when set.
  std::function<void(int exitCode)> OnComplete;
  std::function<void(TDatabaseInitError code, const std::string& message)> OnError;
  std::function<void(const std::string& text)> OnProgress;

  // Starts the thread; once only.
  void Start();
  void WaitFor();

  // The size of the chunks in which output is read and reported.
  static constexpr std::size_t kChunkSize = 1024;

 private:
  void Execute();
  void Error(TDatabaseInitError code, const std::string& message);
  TDatabaseInitOptions options_;
  std::thread thread_;
};

}  // namespace dossiva::configurator
