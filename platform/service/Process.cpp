/*
 * Starts a program with fork and execve and returns a handle that reads its joined standard output
 * and error. The parent builds everything the child needs before fork, so the child makes only
 * async-signal-safe calls. A close-on-exec status pipe tells the parent whether exec was reached:
 * a report arrives only when the child fails first. TChildProcess caches the exit code after the
 * first successful waitpid, and RunProcess reads the output to its end and collects the exit code,
 * with or without a deadline.
 */
#include "platform/service/Process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

extern char** environ;

namespace dossiva::platform::service {
namespace {

// What the child reports through the status pipe when it fails before exec.
enum class TChildStage : int { Stdio = 1, Groups, Gid, Uid, Folder, Exec };

// Sent in one write; the parent uses it only when all its bytes arrive.
struct TChildReport {
  TChildStage stage;
  int error;
};

// Owns one descriptor, -1 meaning none. Reset closes the held one before taking another, and
// Release gives it up unclosed, which is how the output pipe passes to TChildProcess.
class TFd {
 public:
  TFd() = default;
  explicit TFd(int fd) : fd_(fd) {}
  TFd(TFd&& o) noexcept : fd_(o.Release()) {}
  TFd& operator=(TFd&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  ~TFd() { Reset(); }
  int Get() const { return fd_; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Both ends are close-on-exec so no started program inherits them; dup2 in the child makes
// flagless copies for the standard streams.
void MakePipe(TFd& readEnd, TFd& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    const int e = errno;
    throw TProcessError("Cannot create a pipe: " + SystemErrorText(e), e);
  }
  readEnd.Reset(fds[0]);
  writeEnd.Reset(fds[1]);
}

// Only async-signal-safe calls from here on: the parent may have other threads.
[[noreturn]] void ChildFail(int statusFd, TChildStage stage) {
  // errno is read before write can change it; _exit skips atexit handlers and the stdio buffers
  // copied from the parent.
  const TChildReport report{stage, errno};
  [[maybe_unused]] const auto n = ::write(statusFd, &report, sizeof report);
  ::_exit(127);
}

[[noreturn]] void RunChild(const TProcessSpec& spec, char* const* argv, int inFd, int outFd,
                           int statusFd, const char* folder, int maxFd) {
  // The signal mask and ignored dispositions survive fork and exec, so the mask is cleared and
  // SIGPIPE reset for the program.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &dfl, nullptr);

  // The descriptors from 3 up are then marked close-on-exec, not closed, so statusFd still works
  // for ChildFail until exec succeeds.
  if (::dup2(inFd, STDIN_FILENO) < 0 || ::dup2(outFd, STDOUT_FILENO) < 0 ||
      ::dup2(outFd, STDERR_FILENO) < 0)
    ChildFail(statusFd, TChildStage::Stdio);
  // Nothing else of ours reaches the program.
  if (::close_range(3, UINT_MAX, CLOSE_RANGE_CLOEXEC) != 0)
    for (int fd = 3; fd < maxFd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);

  // Groups and gid are set while still root; after setuid to another account both would be
  // refused.
  if (spec.runAs) {
    const auto& a = *spec.runAs;
    if (::setgroups(a.groups.size(), a.groups.data()) != 0) ChildFail(statusFd, TChildStage::Groups);
    if (::setgid(a.gid) != 0) ChildFail(statusFd, TChildStage::Gid);
    if (::setuid(a.uid) != 0) ChildFail(statusFd, TChildStage::Uid);
  }
  if (folder && ::chdir(folder) != 0) ChildFail(statusFd, TChildStage::Folder);
  ::execve(argv[0], argv, environ);
  // Reached only when execve returned, that is, failed.
  ChildFail(statusFd, TChildStage::Exec);
}

// The account stages come only from the runAs branch, so runAs is set whenever they are read; Exec
// falls through to the plain text.
std::string DescribeFailure(const TProcessSpec& spec, const TChildReport& r) {
  const std::string reason = SystemErrorText(r.error);
  switch (r.stage) {
    case TChildStage::Groups:
    case TChildStage::Gid:
    case TChildStage::Uid:
      return "Cannot run " + spec.program.string() + " as user " + spec.runAs->name + ": " + reason;
    case TChildStage::Folder:
      return "Cannot change to folder " + spec.workingDirectory.string() + ": " + reason;
    case TChildStage::Stdio:
      return "Cannot set up the output of " + spec.program.string() + ": " + reason;
    case TChildStage::Exec:
      break;
  }
  return spec.program.string() + ": " + reason;
}

}  // namespace

// The returned pointer may be a static string rather than buffer; the std::string copies it before
// buffer goes out of scope.
std::string SystemErrorText(int code) {
  char buffer[256];
  // GNU strerror_r: returns the text, which may or may not be in the buffer.
  return ::strerror_r(code, buffer, sizeof buffer);
}

std::optional<TUserAccount> LookupUser(const std::string& name) {
  // -1 means no fixed maximum, hence 16384; each ERANGE doubles the buffer, e.g. 16384 to 32768.
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  int rc;
  while ((rc = ::getpwnam_r(name.c_str(), &pw, buffer.data(), buffer.size(), &found)) == ERANGE)
    buffer.resize(buffer.size() * 2);
  // A lookup error and an unknown name both give nullopt.
  if (rc != 0 || !found) return std::nullopt;

  TUserAccount account;
  account.name = pw.pw_name;
  account.uid = pw.pw_uid;
  account.gid = pw.pw_gid;
  account.home = pw.pw_dir ? pw.pw_dir : "";
  // getgrouplist returns -1 when count is too small and stores the needed count, so the loop
  // resizes and retries; the last resize drops unused slots.
  int count = 16;
  std::vector<gid_t> groups(count);
  while (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) groups.resize(count);
  groups.resize(count);
  account.groups = std::move(groups);
  return account;
}

TChildProcess TChildProcess::Start(const TProcessSpec& spec, std::string_view input) {
  if (!spec.program.is_absolute())
    throw TProcessError(spec.program.string() + ": the program path must be absolute", EINVAL);

  // argv points into args, so args must outlive it; both exist before fork so the child allocates
  // nothing.
  std::vector<std::string> args;
  args.reserve(spec.arguments.size() + 1);
  args.push_back(spec.program.string());
  args.insert(args.end(), spec.arguments.begin(), spec.arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string folder = spec.workingDirectory.string();
  const long openMax = ::sysconf(_SC_OPEN_MAX);
  // Caps the child's fallback loop: -1 or 1048576 become 65536.
  const int maxFd = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;

  TFd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (devNull.Get() < 0) {
    const int e = errno;
    throw TProcessError("Cannot open /dev/null: " + SystemErrorText(e), e);
  }
  TFd inRead, inWrite, outRead, outWrite, statusRead, statusWrite;
  if (!input.empty()) {
    // The whole input goes into the pipe now; the child inherits only the read end.
    MakePipe(inRead, inWrite);
    const auto fail = [&](const std::string& what) {
      const int e = errno;
      throw TProcessError("Cannot hand the input to " + spec.program.string() + ": " + what + SystemErrorText(e), e);
    };
    // Nothing reads the pipe before fork, so a blocking write of too much would hang;
    // non-blocking, the overflow shows as EAGAIN and is reported as EMSGSIZE.
    if (::fcntl(inWrite.Get(), F_SETFL, O_NONBLOCK) != 0) fail("");
    std::string_view rest = input;
    while (!rest.empty()) {
      const ssize_t n = ::write(inWrite.Get(), rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) errno = EMSGSIZE;  // more than the pipe holds
      if (n < 0) fail("");
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Closing the write end lets the program see end of file right after the input.
    inWrite.Reset();
    if (spec.runAs && ::fchown(inRead.Get(), spec.runAs->uid, spec.runAs->gid) != 0)
      fail("the pipe cannot be handed to user " + spec.runAs->name + ": ");
  }
  MakePipe(outRead, outWrite);
  MakePipe(statusRead, statusWrite);

  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    throw TProcessError("Cannot start " + spec.program.string() + ": " + SystemErrorText(e), e);
  }
  if (pid == 0)
    RunChild(spec, argv.data(), input.empty() ? devNull.Get() : inRead.Get(), outWrite.Get(), statusWrite.Get(),
             folder.empty() ? nullptr : folder.c_str(), maxFd);

  // With outWrite open Read would never reach end of output, and with statusWrite open the read
  // below would block even after a successful exec.
  inRead.Reset();
  outWrite.Reset();
  statusWrite.Reset();
  TChildReport report{};
  ssize_t n;
  // A successful exec closes the status pipe and read returns 0; anything short of a full report
  // counts as started.
  do {
    n = ::read(statusRead.Get(), &report, sizeof report);
  } while (n < 0 && errno == EINTR);
  if (n == static_cast<ssize_t>(sizeof report)) {
    // The child never reached the program: collect it and report why.
    int status;
    // Collects the failed child so it is not left as a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw TProcessError(DescribeFailure(spec, report), report.error);
  }
  return TChildProcess(pid, outRead.Release());
}

// The source is left with pid -1 and no descriptor, so its destructor neither closes nor waits.
TChildProcess::TChildProcess(TChildProcess&& other) noexcept
    : pid_(other.pid_), outputFd_(other.outputFd_), exitCode_(other.exitCode_) {
  other.pid_ = -1;
  other.outputFd_ = -1;
}

TChildProcess::~TChildProcess() {
  // The pipe closes first so a child still writing gets EPIPE or SIGPIPE instead of blocking; Wait
  // then blocks until it ends.
  if (outputFd_ >= 0) ::close(outputFd_);
  if (pid_ > 0 && !exitCode_) Wait();
}

std::size_t TChildProcess::Read(char* buffer, std::size_t size) {
  if (outputFd_ < 0) return 0;
  for (;;) {
    const ssize_t n = ::read(outputFd_, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    const int e = errno;
    throw TProcessError("Cannot read the output of the program: " + SystemErrorText(e), e);
  }
}

bool TChildProcess::WaitForOutput(std::chrono::milliseconds limit) {
  if (outputFd_ < 0) return true;
  pollfd fd{outputFd_, POLLIN, 0};
  // Negative limits become 0, a poll that does not wait.
  const int timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(limit.count(), 0, INT_MAX));
  const int n = ::poll(&fd, 1, timeout);
  return n > 0;
}

std::optional<int> TChildProcess::TryWait() {
  // Cached because after the child is collected its pid may belong to another process.
  if (exitCode_) return exitCode_;
  int status = 0;
  pid_t done;
  while ((done = ::waitpid(pid_, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (done == 0) return std::nullopt;
  // A signal death becomes 128 + its number, e.g. 137 for SIGKILL (9); a waitpid error is kept as
  // -1.
  if (done < 0)
    exitCode_ = -1;
  else if (WIFEXITED(status))
    exitCode_ = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    exitCode_ = 128 + WTERMSIG(status);
  else
    exitCode_ = -1;
  return exitCode_;
}

void TChildProcess::Kill() {
  // Nothing is sent after collection, when the pid may be reused.
  if (pid_ <= 0 || exitCode_) return;
  ::kill(pid_, SIGKILL);
  Wait();
}

int TChildProcess::Wait() {
  if (exitCode_) return *exitCode_;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      exitCode_ = -1;
      return *exitCode_;
    }
  }
  if (WIFEXITED(status))
    exitCode_ = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    exitCode_ = 128 + WTERMSIG(status);
  else
    exitCode_ = -1;
  return *exitCode_;
}

TProcessResult RunProcess(const TProcessSpec& spec, std::chrono::milliseconds timeLimit) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeLimit;
  const auto left = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()); };
  auto child = TChildProcess::Start(spec);
  const auto overdue = [&]() -> TProcessError {
    child.Kill();
    return TProcessError(spec.program.string() + ": no answer within " + std::to_string(timeLimit.count()) + " ms",
                         ETIMEDOUT);
  };
  TProcessResult result;
  char buffer[4096];
  for (;;) {
    if (left().count() <= 0) throw overdue();
    // With no output within the time left, the loop returns to the deadline check.
    if (!child.WaitForOutput(left())) continue;
    const auto n = child.Read(buffer, sizeof buffer);
    // 0 only once every holder of the write end closed it; a descendant keeping it open keeps this
    // loop running to the deadline.
    if (n == 0) break;
    result.output.append(buffer, n);
  }
  // The output is closed; the program may still be finishing.
  for (;;) {
    if (const auto code = child.TryWait()) {
      result.exitCode = *code;
      return result;
    }
    // Checks for the exit every 2 ms until the deadline.
    if (left().count() <= 0) throw overdue();
    ::usleep(2000);
  }
}

TProcessResult RunProcess(const TProcessSpec& spec) {
  auto child = TChildProcess::Start(spec);
  TProcessResult result;
  char buffer[4096];
  while (const auto n = child.Read(buffer, sizeof buffer)) result.output.append(buffer, n);
  result.exitCode = child.Wait();
  return result;
}

}  // namespace dossiva::platform::service
