/*
 * Tests the runtime type registry and the process helpers in its header. Covered are naming a type
 * at registration and finding it again by that name, and a TRtti holder that acts as a lock. The
 * lock is re-entrant on one thread, exclusive across threads, and released when its scope unwinds.
 * The file also checks the processor count with its override and, on x86, masking and restoring
 * floating-point exceptions.
 */
#include "lib/base/URtti.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "lib/base/UProcRegistry.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

using namespace sentrova::base;

namespace {

struct TSample {
  int A;
  double B;
};

TEST(RttiTest, RegisteredTypesAreFoundByName) {
  RegisterRttiType<TSample>("UTest.TSample");
  TRtti rtti;
  const TRttiType& t = rtti.GetType<TSample>();
  EXPECT_EQ(t.QualifiedName, "UTest.TSample");
  // The description carries the registered name and the size of the C++ type.
  EXPECT_EQ(t.Size, sizeof(TSample));
  EXPECT_EQ(rtti.FindType("UTest.TSample"), &t);
  EXPECT_EQ(rtti.FindType("UTest.TMissing"), nullptr);
  // Unregistered types still get a type object, named by their C++ name.
  EXPECT_EQ(rtti.GetType(typeid(int)).QualifiedName, "int");
  // A second holder on the same thread does not block and gets back the very same type object.
  TRtti nested;  // re-entrant on the same thread
  EXPECT_EQ(&nested.GetType<TSample>(), &t);
}

TEST(RttiTest, StartUpProcedureIsRegistered) {
  // Including URtti adds a startup procedure to the shared registry, and running the list reports
  // no failures.
  EXPECT_FALSE(GetInitializationProcs().empty());
  EXPECT_TRUE(RunInitializationProcs().empty());
}

TEST(RttiTest, HoldersOnTwoThreadsTakeTurns) {
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  auto work = [&] {
    for (int i = 0; i < 20; ++i) {
      TRtti rtti;
      // inside counts threads that currently hold a TRtti. A maximum of 1 shows that a second
      // construction waits until the first holder is destroyed.
      const int now = ++inside;
      maxInside = std::max(maxInside.load(), now);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      --inside;
    }
  };
  std::thread t1(work), t2(work);
  t1.join();
  t2.join();
  EXPECT_EQ(maxInside.load(), 1);
}

TEST(RttiTest, LockIsReleasedWhenAnExceptionPasses) {
  try {
    TRtti rtti;
    // The holder's destructor runs during unwinding and frees the lock; otherwise the thread below
    // would block and join would never return.
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  std::atomic<bool> got{false};
  std::thread other([&] {
    TRtti rtti;
    got = true;
  });
  other.join();
  EXPECT_TRUE(got.load());
}

TEST(RttiTest, ProcessorCountAndOverride) {
  const int system = GetProcessorCount();
  EXPECT_GE(system, 1);
  SetProcessorCountOverride(3);
  EXPECT_EQ(GetProcessorCount(), 3);
  // Zero and negative values both switch the override off and bring back the system count.
  SetProcessorCountOverride(0);
  EXPECT_EQ(GetProcessorCount(), system);
  SetProcessorCountOverride(-1);
  EXPECT_EQ(GetProcessorCount(), system);
}

#if defined(__x86_64__) || defined(__i386__)
TEST(RttiTest, FloatExceptionMaskIsSetAndRestored) {
  // The saved register is written back at the end, so the unmasked state set here does not reach
  // later tests.
  const unsigned saved = _mm_getcsr();
  _mm_setcsr(0x1900);  // zero-divide, invalid and overflow unmasked
  MaskFloatExceptions();
  // The 0xFFC0 mask drops the six low status-flag bits, which the division may set, so only
  // control bits are compared.
  EXPECT_EQ(GetFloatControlRegister() & 0xFFC0u, 0x1F80u);
  // volatile keeps the division at run time, where the exception mask applies.
  volatile double zero = 0.0;
  const double r = 1.0 / zero;  // masked: an infinity, no trap
  EXPECT_TRUE(std::isinf(r));
  RestoreFloatExceptions();
  EXPECT_EQ(GetFloatControlRegister() & 0xFFC0u, DefaultFloatControlRegister());
  _mm_setcsr(saved);
}
#endif

}  // namespace
