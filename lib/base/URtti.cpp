#include "lib/base/URtti.h"

#include <cxxabi.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "lib/base/UProcRegistry.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define SENTROVA_HAS_MXCSR 1
#endif

namespace sentrova::base {
namespace {

// The lock always exists (created on first use), so a TRtti can never find it
// missing, whether or not the start-up list ran.
std::recursive_mutex& RttiLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::string DemangledName(const std::type_info& typeInfo) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(typeInfo.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(typeInfo.name());
}

// The shared type table. Entries are never removed, so references to them stay
// valid; node-based maps keep them in place.
struct TTypeTable {
  std::unordered_map<std::type_index, std::unique_ptr<TRttiType>> ByType;
  std::map<std::string, TRttiType*, std::less<>> ByName;

  TRttiType& Entry(const std::type_info& typeInfo) {
    auto& slot = ByType[std::type_index(typeInfo)];
    if (!slot)
      slot = std::make_unique<TRttiType>(
          TRttiType{std::type_index(typeInfo), DemangledName(typeInfo), 0});
    return *slot;
  }
};

TTypeTable& TypeTable() {
  static TTypeTable table;
  return table;
}

// Start-up procedure: make the lock and the table before other threads come.
void StartUpRtti() {
  std::lock_guard guard(RttiLock());
  (void)TypeTable();
}

const TUnitProcs kRttiProcs(&StartUpRtti, nullptr);

std::atomic<int> gProcessorCountOverride{-1};

// The run-time library's control value, captured on first use and at the
// latest while this unit loads (units loading earlier, such as library bindings
// that mask exceptions around a load, reach it through this function).
unsigned DefaultMxcsr() {
#ifdef SENTROVA_HAS_MXCSR
  static const unsigned value = _mm_getcsr() & 0xFFC0u;
  return value;
#else
  return 0;
#endif
}
const unsigned kDefaultMxcsrCaptured = DefaultMxcsr();

}  // namespace

TRtti::TRtti() { RttiLock().lock(); }

TRtti::~TRtti() { RttiLock().unlock(); }

const TRttiType& TRtti::GetType(const std::type_info& typeInfo) {
  return TypeTable().Entry(typeInfo);
}

const TRttiType* TRtti::FindType(std::string_view qualifiedName) {
  auto& byName = TypeTable().ByName;
  const auto it = byName.find(qualifiedName);
  return it == byName.end() ? nullptr : it->second;
}

void RegisterRttiType(const std::type_info& typeInfo, std::string_view qualifiedName,
                      std::size_t size) {
  std::lock_guard guard(RttiLock());
  TTypeTable& table = TypeTable();
  TRttiType& entry = table.Entry(typeInfo);
  if (entry.Size != 0) {
    const auto old = table.ByName.find(entry.QualifiedName);
    if (old != table.ByName.end() && old->second == &entry) table.ByName.erase(old);
  }
  entry.QualifiedName = std::string(qualifiedName);
  entry.Size = size;
  table.ByName[entry.QualifiedName] = &entry;
}

int GetProcessorCount() {
  const int forced = gProcessorCountOverride.load();
  if (forced > 0) return forced;
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  if (n > 0) return static_cast<int>(n);
  const unsigned hc = std::thread::hardware_concurrency();
  return hc > 0 ? static_cast<int>(hc) : 1;
}

void SetProcessorCountOverride(int count) { gProcessorCountOverride.store(count); }
int GetProcessorCountOverride() { return gProcessorCountOverride.load(); }

void MaskFloatExceptions() {
  DefaultMxcsr();  // captured before the first change
#ifdef SENTROVA_HAS_MXCSR
  _mm_setcsr(0x1F80u);
#endif
}

void RestoreFloatExceptions() {
#ifdef SENTROVA_HAS_MXCSR
  _mm_setcsr(DefaultMxcsr());
#endif
}

unsigned GetFloatControlRegister() {
#ifdef SENTROVA_HAS_MXCSR
  return _mm_getcsr();
#else
  return 0;
#endif
}

void SetFloatControlRegister(unsigned value) {
#ifdef SENTROVA_HAS_MXCSR
  _mm_setcsr(value);
#else
  (void)value;
#endif
}

unsigned DefaultFloatControlRegister() { return DefaultMxcsr(); }

}  // namespace sentrova::base
