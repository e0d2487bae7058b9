#include "configurator/DatabaseInit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "configurator/Services.h"
#include "platform/service/Process.h"
#include "base/Settings.h"

namespace dossiva::configurator {

using platform::service::LookupUser;
using platform::service::SystemErrorText;
using platform::service::TChildProcess;
using platform::service::TProcessError;
using platform::service::TUserAccount;

namespace {

class TInitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The data directory must exist and belong to the account before initdb runs, since
// that account may not write its parent folder. An existing one is left as it is: initdb
// decides whether it can use it.
void PrepareDataDirectory(const std::filesystem::path& dir, const TUserAccount* owner) {
  std::error_code ec;
  if (std::filesystem::exists(dir, ec)) return;
  std::filesystem::create_directories(dir.parent_path(), ec);
  if (ec) throw TInitError("Cannot create the folder " + dir.parent_path().string() + ": " + ec.message());
  if (::mkdir(dir.c_str(), 0700) != 0) {
    const int e = errno;
    throw TInitError("Cannot create the folder " + dir.string() + ": " + SystemErrorText(e));
  }
  if (owner && ::chown(dir.c_str(), owner->uid, owner->gid) != 0) {
    const int e = errno;
    ::rmdir(dir.c_str());
    throw TInitError("Cannot hand the folder " + dir.string() + " to user " + owner->name + ": " +
                     SystemErrorText(e));
  }
}

}  // namespace

TDatabaseInitOptions DefaultDatabaseInitOptions() {
  TDatabaseInitOptions o;
  o.initdb = std::filesystem::path(kPostgresBinFolder) / "initdb";
  o.dataDirectory = kDataDirectory;
  o.account = kPostgresAccount;
  o.password = [] { return DatabasePasswordFrom(base::ProgramFolder() / base::kSettingsFileName); };
  return o;
}

std::string DatabasePasswordFrom(const std::filesystem::path& settingsFile) {
  return base::DatabasePassword(base::TSettingsFile::Read(settingsFile));
}

std::vector<std::string> InitdbArguments(const std::filesystem::path& dataDirectory,
                                         const std::filesystem::path& passwordFile) {
  return {"-D",        dataDirectory.string(), "-U", "postgres", "-E", "UTF8", "-A", "scram-sha-256",
          "-E",        "UTF8",                 "--no-locale",    "--pwfile=" + passwordFile.string()};
}

std::size_t CompleteUtf8Prefix(std::string_view buffer) {
  // Look back over at most three continuation bytes for the lead byte of the last character.
  std::size_t i = buffer.size();
  std::size_t back = 0;
  while (i > 0 && back < 4) {
    const auto c = static_cast<unsigned char>(buffer[i - 1]);
    if ((c & 0xC0) != 0x80) {
      const std::size_t need = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3
                                            : (c & 0xF8) == 0xF0 ? 4 : 1;
      return back + 1 >= need ? buffer.size() : i - 1;
    }
    --i;
    ++back;
  }
  return buffer.size();  // not UTF-8 at its end: hand it on as it is
}

TDatabaseInit::TDatabaseInit(TDatabaseInitOptions options) : options_(std::move(options)) {}

TDatabaseInit::~TDatabaseInit() { WaitFor(); }

void TDatabaseInit::Start() {
  if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void TDatabaseInit::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void TDatabaseInit::Error(TDatabaseInitError code, const std::string& message) {
  if (OnError) OnError(code, message);
}

void TDatabaseInit::Execute() {
  try {
    // The password first: without it nothing is made.
    std::string password;
    try {
      password = options_.password ? options_.password() : DefaultDatabaseInitOptions().password();
    } catch (const base::TSettingsError& e) {
      throw TInitError(e.what());
    }
    // Switch accounts only when we are not that account already.
    std::optional<TUserAccount> account;
    if (!options_.account.empty()) {
      account = LookupUser(options_.account);
      if (!account) throw TInitError("User \"" + options_.account + "\" does not exist");
      if (account->uid == ::geteuid()) account.reset();
    }
    PrepareDataDirectory(options_.dataDirectory, account ? &*account : nullptr);

    // initdb reads the password from its standard input, a pipe: it is written to no
    // file, so nothing of it can stay behind, however this program ends.
    std::optional<TChildProcess> child;
    try {
      child.emplace(TChildProcess::Start(
          {options_.initdb, InitdbArguments(options_.dataDirectory, "/dev/stdin"), account, "/"}, password + "\n"));
    } catch (const TProcessError& e) {
      throw TInitError(e.what());
    }

    std::string pending;
    char buffer[kChunkSize];
    for (;;) {
      std::size_t n = 0;
      try {
        n = child->Read(buffer, sizeof buffer);
      } catch (const TProcessError&) {
        break;
      }
      if (n == 0) break;
      pending.append(buffer, n);
      const auto whole = CompleteUtf8Prefix(pending);
      if (whole > 0 && OnProgress) OnProgress(pending.substr(0, whole));
      pending.erase(0, whole);
    }
    if (!pending.empty() && OnProgress) OnProgress(pending);
    const int exitCode = child->Wait();
    child.reset();
    if (OnComplete) OnComplete(exitCode);
  } catch (const TInitError& e) {
    Error(TDatabaseInitError::ieCustom, e.what());
  } catch (...) {
    Error(TDatabaseInitError::ieError, {});
  }
}

}  // namespace dossiva::configurator
