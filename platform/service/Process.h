#pragma once
// Starting outside programs: always by absolute path with an argument vector (never
// through a shell), optionally under another user account, with standard output and
// standard error joined in one pipe that the caller reads.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dossiva::platform::service {

// A local user account, resolved once in the parent (the child must not call NSS).
struct TUserAccount {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
  std::filesystem::path home;
  std::vector<gid_t> groups;  // supplementary groups, the primary group included
};

// The account of that name; nullopt when there is none.
std::optional<TUserAccount> LookupUser(const std::string& name);

struct TProcessSpec {
  std::filesystem::path program;        // must be absolute
  std::vector<std::string> arguments;   // argv[1..]; argv[0] is the program path
  std::optional<TUserAccount> runAs;    // switch to this account in the child (needs root)
  std::filesystem::path workingDirectory;  // empty: the caller's
};

// A failure to start a program. The message names the program and the system's reason.
class TProcessError : public std::runtime_error {
 public:
  TProcessError(const std::string& message, int code) : std::runtime_error(message), code_(code) {}
  int Code() const { return code_; }  // errno value

 private:
  int code_;
};

// A running child: its stdin is the input given (else /dev/null), its stdout and stderr are one pipe.
class TChildProcess {
 public:
  // Throws TProcessError when the program cannot be started (missing, not executable,
  // the account switch refused, ...): the child reports the reason before exec.
  // `input` is what the program reads on its standard input (empty: /dev/null), handed
  // over through a pipe and never through a file, so a secret given here is on no disk.
  // The pipe is handed to the account the program runs as (runAs), so the program may
  // also open it as /dev/stdin. At most what a pipe holds (64 KiB); more throws TProcessError (EMSGSIZE).
  static TChildProcess Start(const TProcessSpec& spec, std::string_view input = {});

  TChildProcess(TChildProcess&& other) noexcept;
  TChildProcess& operator=(TChildProcess&&) = delete;
  TChildProcess(const TChildProcess&) = delete;
  // Closes the pipe and waits for the child when Wait was not called.
  ~TChildProcess();

  // Reads at most `size` bytes of output; 0 at the end of the output. Throws
  // TProcessError on a read error.
  std::size_t Read(char* buffer, std::size_t size);
  // Waits up to `limit` for output to read (or its end); false when none came.
  bool WaitForOutput(std::chrono::milliseconds limit);
  // Waits for the child to end: its exit status, or 128 + signal number when a signal ended it.
  int Wait();
  // Its exit status when it has ended, without waiting.
  std::optional<int> TryWait();
  // Ends the child at once (SIGKILL) and collects it.
  void Kill();
  pid_t Pid() const { return pid_; }

 private:
  TChildProcess(pid_t pid, int outputFd) : pid_(pid), outputFd_(outputFd) {}
  pid_t pid_ = -1;
  int outputFd_ = -1;
  std::optional<int> exitCode_;
};

struct TProcessResult {
  int exitCode = 0;
  std::string output;  // stdout and stderr, as they came
};

// Runs the program to its end and collects its output. Throws TProcessError when it
// cannot be started.
TProcessResult RunProcess(const TProcessSpec& spec);
// The same within a time limit: a program still running when it is over is ended and
// TProcessError (code ETIMEDOUT) is thrown.
TProcessResult RunProcess(const TProcessSpec& spec, std::chrono::milliseconds timeLimit);

// The system's text for an errno value.
std::string SystemErrorText(int code);

}  // namespace dossiva::platform::service
