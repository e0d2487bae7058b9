// A host whose thread still translates while the program ends: the thread meets
// the module or the key itself, never a module that is gone. Each case runs the
// host (tests/exit/TraducaoExitHost.cpp) many times; every run must end with
// status 0 and print nothing (a sanitizer's report, a leak included, fails it).
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>

#include "platform/service/Process.h"

namespace {

using dossiva::platform::service::RunProcess;
using dossiva::platform::service::TProcessSpec;

constexpr int kRuns = 20;
constexpr std::chrono::minutes kRunLimit{2};  // only against a host that hangs

struct TExitCase {
  const char* Thread;  // "timer" or "scheduler"
  const char* Lists;   // "lists" or "nolists"
};

void PrintTo(const TExitCase& c, std::ostream* os) { *os << c.Thread << ' ' << c.Lists; }

class LibBaseTraducaoExit : public ::testing::TestWithParam<TExitCase> {};

TEST_P(LibBaseTraducaoExit, HostEndsCleanlyWhileItsThreadTranslates) {
  const TProcessSpec spec{TRADUCAO_EXIT_HOST, {GetParam().Thread, GetParam().Lists}, std::nullopt, {}};
  for (int run = 1; run <= kRuns; ++run) {
    const auto result = RunProcess(spec, kRunLimit);
    ASSERT_EQ(result.exitCode, 0) << "run " << run << ":\n" << result.output;
    ASSERT_EQ(result.output, "") << "run " << run;
  }
}

INSTANTIATE_TEST_SUITE_P(Hosts, LibBaseTraducaoExit,
                         ::testing::Values(TExitCase{"timer", "nolists"}, TExitCase{"timer", "lists"},
                                           TExitCase{"scheduler", "nolists"}, TExitCase{"scheduler", "lists"}),
                         [](const ::testing::TestParamInfo<TExitCase>& info) {
                           return std::string(info.param.Thread) + "_" + info.param.Lists;
                         });

}  // namespace
