#pragma once
// The processors a program may really use. A process pinned to some cores (its
// affinity set) or held to a CPU quota by its control group (a container with a CPU
// limit, a service with a quota) gets less than the machine's processor count, which
// is all std::thread::hardware_concurrency() tells. Whatever sizes its threads by the
// processors asks UsableProcessorCount().
#include <filesystem>
#include <optional>
#include <string_view>

namespace dossiva::base {

// The processors the process may run on: the calling thread's affinity set (which a
// process started under `taskset` or a cpuset has from the start), limited by the CPU
// quota of its cgroup v2 group and the groups above it. At least one.
unsigned UsableProcessorCount();

// The processors in the calling thread's affinity set; at least one.
unsigned AffinityProcessorCount();

// The quota (CgroupCpuQuota) of the process's own group, read through
// /proc/self/cgroup and the cgroup v2 mount of /proc/self/mountinfo.
std::optional<unsigned> ProcessCpuQuota();

// A cgroup v2 "cpu.max" file's text, "QUOTA PERIOD" in microseconds: the quota in whole
// processors, rounded up ("150000 100000" gives 2). None for "max" (no quota) and for
// text that is not of that form.
std::optional<unsigned> CpuQuotaFromCpuMax(std::string_view text);

// The smallest quota (CpuQuotaFromCpuMax) of the "cpu.max" files of the process's group
// and of every group above it up to the hierarchy's mount. `procSelfCgroup` is the text
// of /proc/self/cgroup, whose "0::PATH" line names the group below `mount`; `mountRoot`
// is the group the mount shows at its top ("/" unless the mount shows a subtree). None
// when no group on the way has a quota, or the process has no cgroup v2 group.
std::optional<unsigned> CgroupCpuQuota(std::string_view procSelfCgroup, const std::filesystem::path& mount,
                                       std::string_view mountRoot = "/");

}  // namespace dossiva::base
