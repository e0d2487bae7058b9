// dossiva_listener_bench: DossivaServer's listener against nginx on the same certificate,
// cipher and answer, both held to the same processors, under load from wrk.
//
//   dossiva_listener_bench [--cpus 4-5] [--load-cpus 0-3] [--connections 64,256]
//       [--seconds 10] [--rounds 3] [--threads 4] [--modes pinned,whole] [--nice N]
//       [--program LABEL=PATH]... [--nginx PATH] [--wrk PATH]
//
// Each DossivaServer (`--program`, repeatable to set builds side by side; by default the
// one beside the bench) runs from a temporary program folder on port 4433 with the
// database "dossiva"; nginx runs from a temporary folder with the same certificate, TLS
// 1.2 and the cipher DossivaServer agrees on, answering GET "/api" with DossivaServer's
// text, one worker per processor it may use. A busy port 4433 is waited for.
//
// Modes: "pinned" puts every server on --cpus and wrk on --load-cpus; "whole" leaves
// them the whole machine (nginx with one worker per processor). In each round every
// server runs once, in turn, the order shifted from round to round so that a change
// in the machine's load falls on all of them; each run warms up and then measures
// every count of --connections for --seconds with `wrk -t THREADS --latency`, and the
// processor time the server (with its child processes) spent per request. The summary
// gives, per server and count, the medians of these with their spread over the rounds,
// and their ratios to nginx's. On a machine that other work shares, the processor time
// per request moves least; `--nice -10` (as root) puts the servers and wrk ahead of that
// work.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ServerProgram.h"

namespace {

using namespace dossiva::bench;

constexpr std::uint16_t kServerPort = 4433;

struct TProgram {
  std::string Label;
  fs::path Path;
};

struct TOptions {
  std::string Cpus = "4-5";
  std::string LoadCpus = "0-3";
  std::vector<int> Connections{64, 256};
  int Seconds = 10;
  int Rounds = 3;
  int Threads = 4;
  std::vector<std::string> Modes{"pinned", "whole"};
  std::optional<int> Nice;
  std::vector<TProgram> Programs;
  std::string Nginx;
  std::string Wrk;
};

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);)
    if (!part.empty()) parts.push_back(part);
  return parts;
}

// "0-3", "4,6", "0-1,4-5".
cpu_set_t ParseCpus(const std::string& text) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const auto& part : Split(text, ',')) {
    const auto dash = part.find('-');
    const int first = std::stoi(part.substr(0, dash));
    const int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
    if (first < 0 || last < first || last >= CPU_SETSIZE) throw std::runtime_error("bad processor list " + text);
    for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
  }
  if (CPU_COUNT(&set) == 0) throw std::runtime_error("empty processor list " + text);
  return set;
}

cpu_set_t OwnCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) throw std::runtime_error("sched_getaffinity failed");
  return set;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::optional<std::string> FindTool(const std::string& given, const std::vector<std::string>& places) {
  if (!given.empty()) return access(given.c_str(), X_OK) == 0 ? std::optional(given) : std::nullopt;
  for (const auto& place : places)
    if (access(place.c_str(), X_OK) == 0) return place;
  return std::nullopt;
}

// True when the port can be bound on every address (nobody listens on it).
bool PortFree(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return free;
}

std::uint16_t FreePort() {
  asio::io_context ioc;
  tcp::acceptor acceptor(ioc, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

// The socket inodes listening on the port (/proc/net/tcp and tcp6: state 0A).
std::vector<std::string> ListeningInodes(std::uint16_t port) {
  std::vector<std::string> inodes;
  char hexPort[8];
  std::snprintf(hexPort, sizeof hexPort, "%04X", port);
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // titles
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      const auto colon = local.rfind(':');
      if (state == "0A" && colon != std::string::npos && local.substr(colon + 1) == hexPort) inodes.push_back(inode);
    }
  }
  return inodes;
}

// True when the process holds the socket that listens on the port: the answers come
// from the server the bench started, not from another one on the same port.
bool Listens(pid_t pid, std::uint16_t port) {
  const auto inodes = ListeningInodes(port);
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fds, ec)) {
    std::error_code lec;
    const std::string target = fs::read_symlink(entry.path(), lec).string();
    for (const auto& inode : inodes)
      if (target == "socket:[" + inode + "]") return true;
  }
  return false;
}

// The processor time, in seconds, of a process and of its child processes now running
// (nginx's workers).
double CpuSeconds(pid_t pid) {
  const auto read = [](const fs::path& stat, pid_t& parent) -> double {
    std::ifstream in(stat);
    std::string text;
    std::getline(in, text);
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    // From the third field of the file on: state, ppid, ..., utime (14th), stime (15th).
    std::string field;
    double utime = 0, stime = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
      if (n == 4) parent = std::stoi(field);
      if (n == 14) utime = std::stod(field);
      if (n == 15) stime = std::stod(field);
    }
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  };
  pid_t parent = 0;
  double total = std::max(0.0, read("/proc/" + std::to_string(pid) + "/stat", parent));
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    parent = 0;
    const double seconds = read(entry.path() / "stat", parent);
    if (parent == pid && seconds > 0) total += seconds;
  }
  return total;
}

// One wrk run's figures.
struct TFigures {
  double RequestsPerSecond = 0;
  double P99Ms = 0;
  double Requests = 0;
  double CpuUsPerRequest = 0;
  std::string Trouble;  // socket errors, non-2xx answers, no figures
};

double Millis(const std::string& value) {
  std::size_t end = 0;
  const double number = std::stod(value, &end);
  const std::string unit = value.substr(end);
  if (unit == "us") return number / 1000.0;
  if (unit == "ms") return number;
  if (unit == "s") return number * 1000.0;
  if (unit == "m") return number * 60000.0;
  throw std::runtime_error("unknown time unit in " + value);
}

TFigures ParseWrk(const std::string& output) {
  TFigures figures;
  std::istringstream in(output);
  bool rate = false, p99 = false;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string first, second;
    fields >> first >> second;
    if (first == "Requests/sec:") {
      figures.RequestsPerSecond = std::stod(second);
      rate = true;
    } else if (first == "99%") {
      figures.P99Ms = Millis(second);
      p99 = true;
    } else if (second == "requests") {
      figures.Requests = std::stod(first);
    } else if (first == "Socket" || first == "Non-2xx") {
      figures.Trouble += (figures.Trouble.empty() ? "" : "; ") + line.substr(line.find_first_not_of(' '));
    }
  }
  if (!rate || !p99) figures.Trouble = "no figures from wrk:\n" + output;
  return figures;
}

// A wrk run against the server, with the processor time the server spent meanwhile.
TFigures RunWrk(const std::string& wrk, const TOptions& options, const cpu_set_t& cpus, std::uint16_t port,
                pid_t server, int connections, int seconds) {
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = 0;
  try {
    pid = Spawn({wrk, "-t", std::to_string(std::min(options.Threads, connections)), "-c", std::to_string(connections),
                 "-d", std::to_string(seconds) + "s", "--latency", "https://127.0.0.1:" + std::to_string(port) + "/api"},
                {&cpus, options.Nice}, pipe[1]);
  } catch (...) {
    close(pipe[0]);
    close(pipe[1]);
    throw;
  }
  close(pipe[1]);
  const double cpuBefore = CpuSeconds(server);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const double cpu = CpuSeconds(server) - cpuBefore;
  TFigures figures = ParseWrk(output);
  if (figures.Requests > 0) figures.CpuUsPerRequest = cpu * 1e6 / figures.Requests;
  return figures;
}

// What the bench measures, started and stopped in turn.
class IServer {
 public:
  virtual ~IServer() = default;
  virtual const std::string& Label() const = 0;
  virtual bool Nginx() const { return false; }
  virtual std::uint16_t Port() const = 0;
  virtual pid_t Pid() const = 0;
  // Starts on the processors and waits until it answers; false when it cannot run now.
  virtual bool Start(const TPlacement& placement) = 0;
  // Stops it; false when it had ended by itself meanwhile.
  virtual bool Stop() = 0;
};

class TDossivaServer : public IServer {
 public:
  TDossivaServer(const TProgram& program, const fs::path& folder, const fs::path& certificates)
      : label_(program.Label), folder_(program.Path, folder, certificates) {}
  const std::string& Label() const override { return label_; }
  std::uint16_t Port() const override { return kServerPort; }

  pid_t Pid() const override { return process_ ? process_->Pid() : 0; }
  bool Start(const TPlacement& placement) override {
    // The fixed port may be in use by someone else's server for a while: wait for it.
    for (int attempt = 0;; ++attempt) {
      for (int waited = 0; !PortFree(kServerPort); ++waited) {
        if (waited == 0) std::printf("  port %u is taken; waiting for it\n", kServerPort);
        if (waited == 360) return false;  // half an hour
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(5));
      }
      process_.emplace(std::vector<std::string>{folder_.Program().string()}, placement);
      if (WaitReady(kServerPort, &*process_) && Listens(process_->Pid(), kServerPort)) return true;
      std::printf("  %s did not start (status %d); trying again\n", label_.c_str(), process_->Stop());
      process_.reset();
      if (attempt == 5) return false;
      std::this_thread::sleep_for(std::chrono::seconds(5));
    }
  }
  bool Stop() override {
    if (!process_) return false;
    const bool alive = !process_->Exited();
    process_.reset();
    return alive;
  }

  // The answer of GET "/api" and the cipher agreed on, from a started server.
  std::pair<std::string, std::string> Probe() const {
    auto ctx = ClientContext();
    asio::io_context ioc;
    TClient client(ioc, *ctx);
    client.Connect(kServerPort);
    const auto answer = client.Get();
    return {answer.body(), client.Cipher()};
  }

 private:
  std::string label_;
  TServerFolder folder_;
  std::optional<TProcess> process_;
};

class TNginx : public IServer {
 public:
  TNginx(const std::string& program, const fs::path& folder, const fs::path& certificates, const std::string& cipher,
         const std::string& body)
      : program_(program), folder_(folder), port_(FreePort()) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    crt_ = (certificates / "sslcert.crt").string();
    key_ = (certificates / "ssl.key").string();
    cipher_ = cipher;
    body_ = body;
  }
  ~TNginx() override {
    process_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }
  const std::string& Label() const override { return label_; }
  bool Nginx() const override { return true; }
  std::uint16_t Port() const override { return port_; }

  pid_t Pid() const override { return process_ ? process_->Pid() : 0; }
  bool Start(const TPlacement& placement) override {
    WriteConfig(CPU_COUNT(placement.Cpus));
    const std::string prefix = folder_.string() + "/";
    process_.emplace(std::vector<std::string>{program_, "-p", prefix, "-e", prefix + "error.log", "-c",
                                              prefix + "nginx.conf"},
                     placement);
    if (WaitReady(port_, &*process_)) return true;
    std::printf("  nginx did not start (status %d); its log:\n", process_->Stop());
    std::ifstream log(folder_ / "error.log");
    std::printf("%s\n", std::string(std::istreambuf_iterator<char>(log), {}).c_str());
    process_.reset();
    return false;
  }
  bool Stop() override {
    if (!process_) return false;
    const bool alive = !process_->Exited();
    process_.reset();
    return alive;
  }

 private:
  // One worker per processor; no logging of requests; keep-alive without a limit; the
  // same protocol, cipher and answer as DossivaServer's.
  void WriteConfig(int workers) {
    std::string escaped;
    for (const char c : body_) {
      if (c == '"' || c == '\\' || c == '$') escaped += '\\';
      escaped += c;
    }
    const std::string f = folder_.string();
    std::ofstream conf(folder_ / "nginx.conf");
    if (geteuid() == 0) conf << "user root root;\n";  // the workers read nothing of the folder after the start
    conf << "worker_processes " << workers << ";\n"
         << "daemon off;\n"
         << "pid " << f << "/nginx.pid;\n"
         << "error_log " << f << "/error.log warn;\n"
         << "events { worker_connections 8192; }\n"
         << "http {\n"
         << "  access_log off;\n"
         << "  client_body_temp_path " << f << "/body;\n"
         << "  proxy_temp_path " << f << "/proxy;\n"
         << "  fastcgi_temp_path " << f << "/fastcgi;\n"
         << "  uwsgi_temp_path " << f << "/uwsgi;\n"
         << "  scgi_temp_path " << f << "/scgi;\n"
         << "  keepalive_requests 1000000000;\n"
         << "  keepalive_timeout 120s;\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << port_ << " ssl;\n"
         << "    ssl_certificate " << crt_ << ";\n"
         << "    ssl_certificate_key " << key_ << ";\n"
         << "    ssl_protocols TLSv1.2;\n"
         << "    ssl_ciphers " << cipher_ << ";\n"
         << "    location / {\n"
         << "      default_type \"text/plain; charset=UTF-8\";\n"
         << "      return 200 \"" << escaped << "\";\n"
         << "    }\n"
         << "  }\n"
         << "}\n";
  }

  std::string label_ = "nginx";
  std::string program_;
  fs::path folder_;
  std::uint16_t port_;
  std::string crt_, key_, cipher_, body_;
  std::optional<TProcess> process_;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string CpuList(const cpu_set_t& set) {
  std::string text;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    int last = cpu;
    while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) ++last;
    text += (text.empty() ? "" : ",") + std::to_string(cpu) + (last > cpu ? "-" + std::to_string(last) : "");
    cpu = last;
  }
  return text;
}

// Figures of one server at one connection count, over the rounds.
struct TSeries {
  std::vector<double> Rates, P99s, Cpus;
};

// "median (min-max)".
std::string Spread(const std::vector<double>& values, const char* format) {
  char text[96];
  const std::string f = std::string(format) + " (" + format + "-" + format + ")";
  std::snprintf(text, sizeof text, f.c_str(), Median(values), *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()));
  return text;
}

void Measure(const TOptions& options, const std::string& wrk, const std::string& mode,
             const std::vector<IServer*>& servers) {
  const bool pinned = mode == "pinned";
  const cpu_set_t serverCpus = pinned ? ParseCpus(options.Cpus) : OwnCpus();
  const cpu_set_t loadCpus = pinned ? ParseCpus(options.LoadCpus) : OwnCpus();
  std::printf("\n== %s: servers on processors %s (nginx: %d workers), wrk -t%d on %s, %d s a run, %d rounds\n",
              mode.c_str(), CpuList(serverCpus).c_str(), CPU_COUNT(&serverCpus), options.Threads,
              CpuList(loadCpus).c_str(), options.Seconds, options.Rounds);
  std::map<std::pair<std::string, int>, TSeries> series;
  for (int round = 0; round < options.Rounds; ++round) {
    std::printf("round %d (load average %s)\n", round + 1, LoadAverage().c_str());
    for (std::size_t k = 0; k < servers.size(); ++k) {
      IServer& server = *servers[(k + static_cast<std::size_t>(round)) % servers.size()];
      if (!server.Start({&serverCpus, options.Nice})) {
        std::printf("  %-10s could not start: left out of this round\n", server.Label().c_str());
        continue;
      }
      RunWrk(wrk, options, loadCpus, server.Port(), server.Pid(), options.Connections.back(), 2);  // warm up
      std::string line;
      for (const int connections : options.Connections) {
        const TFigures f = RunWrk(wrk, options, loadCpus, server.Port(), server.Pid(), connections, options.Seconds);
        if (f.RequestsPerSecond > 0) {
          auto& s = series[{server.Label(), connections}];
          s.Rates.push_back(f.RequestsPerSecond);
          s.P99s.push_back(f.P99Ms);
          s.Cpus.push_back(f.CpuUsPerRequest);
        }
        char text[160];
        std::snprintf(text, sizeof text, "  %4d conn %7.0f req/s p99 %7.2f ms %5.1f us cpu/req", connections,
                      f.RequestsPerSecond, f.P99Ms, f.CpuUsPerRequest);
        line += text;
        if (!f.Trouble.empty()) line += " (" + f.Trouble + ")";
      }
      const bool survived = server.Stop();
      std::printf("  %-8s%s%s\n", server.Label().c_str(), line.c_str(), survived ? "" : "  (it ended during the run)");
      std::fflush(stdout);
    }
  }

  std::printf("%s, median over the rounds (min-max):\n", mode.c_str());
  for (const int connections : options.Connections) {
    for (const IServer* server : servers) {
      const auto it = series.find({server->Label(), connections});
      if (it == series.end()) continue;
      const auto& s = it->second;
      std::printf("  %4d conn  %-8s %s req/s  p99 %s ms  %s us cpu/req\n", connections, server->Label().c_str(),
                  Spread(s.Rates, "%.0f").c_str(), Spread(s.P99s, "%.2f").c_str(), Spread(s.Cpus, "%.1f").c_str());
    }
  }
  const auto nginx = std::find_if(servers.begin(), servers.end(), [](const IServer* s) { return s->Nginx(); });
  if (nginx == servers.end()) return;
  std::printf("%s, against nginx (ratios of the medians):\n", mode.c_str());
  for (const int connections : options.Connections) {
    const auto base = series.find({(*nginx)->Label(), connections});
    if (base == series.end()) continue;
    for (const IServer* server : servers) {
      if (server->Nginx()) continue;
      const auto it = series.find({server->Label(), connections});
      if (it == series.end()) continue;
      std::printf("  %4d conn  %-8s requests/s %.2fx  p99 %.2fx  cpu/req %.2fx\n", connections,
                  server->Label().c_str(), Median(it->second.Rates) / Median(base->second.Rates),
                  Median(it->second.P99s) / Median(base->second.P99s),
                  Median(it->second.Cpus) / Median(base->second.Cpus));
    }
  }
}

TOptions ReadOptions(int argc, char** argv) {
  TOptions options;
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    if (i + 1 >= argc) throw std::runtime_error("no value for " + name);
    const std::string value = argv[i + 1];
    if (name == "--cpus") options.Cpus = value;
    else if (name == "--nice") options.Nice = std::stoi(value);
    else if (name == "--load-cpus") options.LoadCpus = value;
    else if (name == "--seconds") options.Seconds = std::stoi(value);
    else if (name == "--rounds") options.Rounds = std::stoi(value);
    else if (name == "--threads") options.Threads = std::stoi(value);
    else if (name == "--modes") options.Modes = Split(value, ',');
    else if (name == "--nginx") options.Nginx = value;
    else if (name == "--wrk") options.Wrk = value;
    else if (name == "--connections") {
      options.Connections.clear();
      for (const auto& part : Split(value, ',')) options.Connections.push_back(std::stoi(part));
    } else if (name == "--program") {
      const auto equals = value.find('=');
      if (equals == std::string::npos) throw std::runtime_error("--program wants LABEL=PATH");
      options.Programs.push_back({value.substr(0, equals), fs::absolute(value.substr(equals + 1))});
    } else {
      throw std::runtime_error("unknown option " + name);
    }
  }
  if (options.Connections.empty() || options.Seconds <= 0 || options.Rounds <= 0 || options.Threads <= 0)
    throw std::runtime_error("nothing to measure");
  for (const auto& mode : options.Modes)
    if (mode != "pinned" && mode != "whole") throw std::runtime_error("unknown mode " + mode);
  std::sort(options.Connections.begin(), options.Connections.end());
  if (options.Programs.empty())
    options.Programs.push_back({"Dossiva", dossiva::base::ProgramFolder() / "DossivaServer"});
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  try {
    const TOptions options = ReadOptions(argc, argv);
    const auto wrk = FindTool(options.Wrk, {"/usr/bin/wrk", "/usr/local/bin/wrk"});
    if (!wrk) {
      std::fprintf(stderr, "wrk is needed for the load (apt-get install wrk)\n");
      return 1;
    }
    const auto nginx = FindTool(options.Nginx, {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/local/nginx/sbin/nginx"});

    const fs::path folder = fs::temp_directory_path() / ("dossiva_listener_bench_" + std::to_string(getpid()));
    fs::create_directories(folder / "tls");
    struct TRemove {
      fs::path Folder;
      ~TRemove() {
        std::error_code ec;
        fs::remove_all(Folder, ec);
      }
    } remove{folder};
    MakeCertificate(folder / "tls");

    std::vector<std::unique_ptr<TDossivaServer>> programs;
    for (const auto& program : options.Programs)
      programs.push_back(std::make_unique<TDossivaServer>(program, folder / program.Label, folder / "tls"));

    // What nginx answers and how: as the first DossivaServer does.
    const cpu_set_t all = OwnCpus();
    if (!programs.front()->Start({&all, options.Nice})) {
      std::fprintf(stderr, "%s does not start\n", programs.front()->Label().c_str());
      return 1;
    }
    const auto [body, cipher] = programs.front()->Probe();
    programs.front()->Stop();
    std::printf("load average %s; TLS 1.2, cipher %s, RSA 2048 certificate; GET /api answers \"%s\"\n",
                LoadAverage().c_str(), cipher.c_str(), body.c_str());

    std::vector<IServer*> servers;
    for (const auto& p : programs) servers.push_back(p.get());
    std::unique_ptr<TNginx> reference;
    if (nginx) {
      reference = std::make_unique<TNginx>(*nginx, folder / "nginx", folder / "tls", cipher, body);
      servers.push_back(reference.get());
    } else {
      std::printf("nginx is not installed (apt-get install nginx-light): measuring DossivaServer alone\n");
    }
    for (const auto& mode : options.Modes) Measure(options, *wrk, mode, servers);
    std::printf("\nload average at the end %s\n", LoadAverage().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
