#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/Processors.h"

using namespace dossiva::base;
namespace fs = std::filesystem;

namespace {

// The processors of the calling thread's affinity set.
std::vector<int> AllowedProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  return cpus;
}

// Runs fn on a thread of its own pinned to `cpus`, leaving the test's thread alone.
template <class Fn>
void OnThreadPinnedTo(const std::vector<int>& cpus, Fn fn) {
  std::thread t([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int cpu : cpus) CPU_SET(cpu, &set);
    ASSERT_EQ(::sched_setaffinity(0, sizeof set, &set), 0);
    fn();
  });
  t.join();
}

// A cgroup v2 hierarchy made of plain folders: the groups with their "cpu.max" files.
class TFakeCgroups {
 public:
  TFakeCgroups() : root_(fs::temp_directory_path() / ("dossiva_cgroups_" + std::to_string(::getpid()) + "_" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~TFakeCgroups() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void Group(const std::string& path, std::optional<std::string> cpuMax = std::nullopt) {
    fs::create_directories(root_ / path);
    if (cpuMax) std::ofstream(root_ / path / "cpu.max") << *cpuMax;
  }
  const fs::path& Mount() const { return root_; }

 private:
  fs::path root_;
};

}  // namespace

TEST(Processors, CpuMaxGivesWholeProcessorsRoundedUp) {
  const struct {
    const char* Text;
    std::optional<unsigned> Quota;
  } cases[] = {
      {"max 100000\n", std::nullopt},  // no quota
      {"200000 100000\n", 2u},
      {"150000 100000\n", 2u},  // one and a half processors: two threads can use it
      {"50000 100000", 1u},
      {"100000 100000", 1u},
      {"800000 50000", 16u},
      {"", std::nullopt},  // a missing file reads as nothing
      {"garbage", std::nullopt},
      {"max", std::nullopt},
      {"200000", std::nullopt},
      {"200000 100000 7", std::nullopt},
      {"-100000 100000", std::nullopt},
      {"0 100000", std::nullopt},
      {"100000 0", std::nullopt},
      {"12x 100000", std::nullopt},
      {"max garbage", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CpuQuotaFromCpuMax(c.Text), c.Quota) << '"' << c.Text << '"';
}

TEST(Processors, CgroupQuotaIsTheSmallestOnTheWayUp) {
  TFakeCgroups cgroups;
  const std::string self = "12:cpu,cpuacct:/ignored\n1:name=systemd:/x\n0::/system.slice/dossiva.service\n";
  cgroups.Group("system.slice");
  cgroups.Group("system.slice/dossiva.service");
  EXPECT_EQ(CgroupCpuQuota(self, cgroups.Mount()), std::nullopt) << "no cpu.max files";

  cgroups.Group("system.slice/dossiva.service", "150000 100000\n");
  EXPECT_EQ(CgroupCpuQuota(self, cgroups.Mount()), 2u);

  // A quota on the parent holds its children too.
  cgroups.Group("system.slice/dossiva.service", "max 100000\n");
  cgroups.Group("system.slice", "300000 100000\n");
  EXPECT_EQ(CgroupCpuQuota(self, cgroups.Mount()), 3u);
  cgroups.Group("system.slice/dossiva.service", "100000 100000\n");
  EXPECT_EQ(CgroupCpuQuota(self, cgroups.Mount()), 1u);

  // A mount showing the subtree "/system.slice" at its top: the same files, one level up.
  EXPECT_EQ(CgroupCpuQuota("0::/system.slice/other\n", cgroups.Mount() / "system.slice", "/system.slice"), 3u);

  // No cgroup v2 line, a group outside the mount, a path that climbs out of it.
  EXPECT_EQ(CgroupCpuQuota("4:memory:/system.slice/dossiva.service\n", cgroups.Mount()), std::nullopt);
  EXPECT_EQ(CgroupCpuQuota("0::/system.slice/dossiva.service\n", cgroups.Mount(), "/user.slice"), std::nullopt);
  EXPECT_EQ(CgroupCpuQuota("0::/../system.slice\n", cgroups.Mount() / "system.slice"), std::nullopt);
  EXPECT_EQ(CgroupCpuQuota("", cgroups.Mount()), std::nullopt);
}

TEST(Processors, UsableCountFollowsTheAffinitySet) {
  const auto allowed = AllowedProcessors();
  ASSERT_FALSE(allowed.empty());
  const auto quota = ProcessCpuQuota();
  EXPECT_EQ(AffinityProcessorCount(), allowed.size());
  EXPECT_EQ(UsableProcessorCount(), std::min<unsigned>(allowed.size(), quota.value_or(allowed.size())));

  OnThreadPinnedTo({allowed.back()}, [] {
    EXPECT_EQ(AffinityProcessorCount(), 1u);
    EXPECT_EQ(UsableProcessorCount(), 1u);
  });
  if (allowed.size() >= 2) {
    OnThreadPinnedTo({allowed[0], allowed[1]}, [&] {
      EXPECT_EQ(AffinityProcessorCount(), 2u);
      EXPECT_EQ(UsableProcessorCount(), std::min(2u, quota.value_or(2u)));
    });
  }
}
