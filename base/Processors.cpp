/*
 * Counts the processors the process may use, from its affinity mask and its cgroup v2 CPU quota.
 * ProcessCpuQuota finds the cgroup2 mount in /proc/self/mountinfo. CgroupCpuQuota then maps the
 * group named in /proc/self/cgroup to a folder under that mount and takes the smallest cpu.max
 * quota from that folder up to the mount's top. UsableProcessorCount takes the smaller of the
 * affinity count and the quota, and at least one. A file that cannot be read gives empty text,
 * which the parsers treat as having no quota.
 */
#include "base/Processors.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace dossiva::base {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::uint64_t> Number(std::string_view s) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // from_chars takes no sign or blanks, and the whole text must be digits; empty text is refused
  // explicitly.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return value;
}

// The fields of a line, split at spaces.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    const auto space = line.find(' ');
    // Runs of spaces give no empty fields: "a  b" gives "a" and "b", because a space at the front
    // is skipped.
    if (space != 0) fields.push_back(line.substr(0, space));
    if (space == std::string_view::npos) break;
    line.remove_prefix(space + 1);
  }
  return fields;
}

// A path of /proc/self/mountinfo, whose spaces and other special characters are written
// as octal escapes ("\040").
std::string Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // An escape needs a backslash and three octal digits after it; anything else is copied as it
    // stands.
    if (s[i] == '\\' && i + 3 < s.size()) {
      const std::string_view digits = s.substr(i + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

struct TCgroupMount {
  fs::path Folder;
  std::string Root;
};

// The cgroup v2 hierarchy's mount, from /proc/self/mountinfo: "ID PARENT MAJ:MIN ROOT
// MOUNTPOINT OPTIONS [OPTIONAL...] - FSTYPE SOURCE SUPEROPTIONS".
std::optional<TCgroupMount> FindCgroupMount() {
  const std::string text = ReadText("/proc/self/mountinfo");
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto eol = rest.find('\n');
    const std::string_view line = rest.substr(0, eol);
    rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
    const auto fields = Fields(line);
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    // The filesystem type follows the lone "-", because the number of optional fields varies;
    // fields[3] is the root and fields[4] is the mount point. The first cgroup2 mount wins.
    if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end() || *(dash + 1) != "cgroup2") continue;
    return TCgroupMount{Unescape(fields[4]), Unescape(fields[3])};
  }
  return std::nullopt;
}

}  // namespace

unsigned AffinityProcessorCount() {
  // The set must be as large as the kernel's; it grows until the kernel accepts it.
  for (int cpus = 1024; cpus <= (1 << 20); cpus *= 2) {
    const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(cpus), [](cpu_set_t* s) { CPU_FREE(s); });
    if (!set) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set.get());
    // At least one, even if the mask counts none.
    if (::sched_getaffinity(0, size, set.get()) == 0) return std::max(1, CPU_COUNT_S(size, set.get()));
    if (errno != EINVAL) break;
  }
  // hardware_concurrency may return 0, hence the floor of one.
  return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<unsigned> CpuQuotaFromCpuMax(std::string_view text) {
  const auto fields = Fields(Trim(text));
  if (fields.size() != 2) return std::nullopt;
  const auto period = Number(fields[1]);
  // A zero period is refused, which also keeps the division below from dividing by zero.
  if (!period || *period == 0) return std::nullopt;
  if (fields[0] == "max") return std::nullopt;
  const auto quota = Number(fields[0]);
  if (!quota || *quota == 0) return std::nullopt;
  // Rounds up: "150000 100000" gives 1 + 1 = 2, and "50000 100000" gives 0 + 1 = 1.
  const std::uint64_t whole = *quota / *period + (*quota % *period != 0 ? 1 : 0);
  return static_cast<unsigned>(std::min<std::uint64_t>(whole, 1u << 20));
}

std::optional<unsigned> CgroupCpuQuota(std::string_view procSelfCgroup, const fs::path& mount,
                                       std::string_view mountRoot) {
  // The cgroup v2 line is "0::PATH".
  std::optional<std::string_view> group;
  while (!procSelfCgroup.empty()) {
    const auto eol = procSelfCgroup.find('\n');
    const std::string_view line = Trim(procSelfCgroup.substr(0, eol));
    procSelfCgroup = eol == std::string_view::npos ? std::string_view() : procSelfCgroup.substr(eol + 1);
    // Lines of cgroup v1 hierarchies ("N:controllers:path") are skipped; if several "0::" lines
    // appear, the last one wins.
    if (line.substr(0, 3) == "0::") group = line.substr(3);
  }
  if (!group || group->empty() || group->front() != '/') return std::nullopt;
  // A mount that shows a subtree holds the groups below its root.
  std::string_view path = *group;
  const std::string_view root = Trim(mountRoot) == "/" ? std::string_view() : Trim(mountRoot);
  if (!root.empty()) {
    // The group must lie under the root at a path boundary: root "/a" accepts "/a" and "/a/b", but
    // not "/ab".
    if (path.substr(0, root.size()) != root || (path.size() > root.size() && path[root.size()] != '/'))
      return std::nullopt;
    path.remove_prefix(root.size());
  }
  // relative_path drops the leading "/", and lexically_normal folds "." and "x/..", so ".."
  // remains only when the path climbs above the mount.
  const fs::path relative = fs::path(std::string(path)).relative_path().lexically_normal();
  // A path that climbs out of the mount (a group outside the process's namespace) is not ours to read.
  for (const auto& part : relative)
    if (part == "..") return std::nullopt;
  std::optional<unsigned> quota;
  // Walks from the group up to the mount. For "a/b", it reads a/b/cpu.max, then a/cpu.max, then
  // the mount's own cpu.max.
  for (fs::path folder = relative;; folder = folder.parent_path()) {
    // Normalising can leave "."; clearing it makes the loop read the mount's own cpu.max once and
    // stop.
    if (folder == ".") folder.clear();
    // Missing files and "max" give no quota and are skipped; the smallest quota found is kept.
    if (const auto q = CpuQuotaFromCpuMax(ReadText(mount / folder / "cpu.max"))) quota = std::min(quota.value_or(*q), *q);
    if (folder.empty()) break;
  }
  return quota;
}

std::optional<unsigned> ProcessCpuQuota() {
  const auto mount = FindCgroupMount();
  if (!mount) return std::nullopt;
  return CgroupCpuQuota(ReadText("/proc/self/cgroup"), mount->Folder, mount->Root);
}

unsigned UsableProcessorCount() {
  const unsigned count = AffinityProcessorCount();
  // Without a quota, the affinity count stands.
  return std::max(1u, std::min(count, ProcessCpuQuota().value_or(count)));
}

}  // namespace dossiva::base
