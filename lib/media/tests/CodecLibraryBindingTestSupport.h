#pragma once
// Shared by the binding tests of our codec libraries: the version variants and
// fakes built for them (in CODEC_VARIANTS_DIR), a binding unit's routines as a
// record, and the version gate table.
#include <dlfcn.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace sentrova::media::codec_test {

inline std::string Variant(const char* name) { return std::string(CODEC_VARIANTS_DIR "/") + name + ".so"; }

// True when every procedure variable of a unit's record is nullptr.
template <class T>
bool AllNull(const T& procs) {
  static_assert(sizeof(T) % sizeof(void*) == 0);
  void* slots[sizeof(T) / sizeof(void*)];
  std::memcpy(slots, &procs, sizeof(T));
  for (void* slot : slots)
    if (slot != nullptr) return false;
  return true;
}

// The library's handle from a second, counted load of the same file.
inline void* SecondHandle(const std::string& file) { return ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD); }

// One binding unit's routines.
struct TUnit {
  const char* Name;
  void (*SetFileName)(std::string_view);
  bool (*Load)();
  void (*Unload)();
  bool (*Loaded)();
  bool (*AllProcsNull)() = nullptr;  // optional
};

// Binds the unit to file instead of its own library.
inline bool LoadVariantFile(const TUnit& unit, const std::string& file) {
  unit.Unload();
  unit.SetFileName(file);
  return unit.Load();
}
inline bool LoadVariant(const TUnit& unit, const char* variant) { return LoadVariantFile(unit, Variant(variant)); }

struct TGateCase {
  const TUnit* Unit;
  const char* Variant;
  bool Kept;
};

// Each case's variant is kept or refused; a refused one leaves no routine.
inline void ExpectGates(std::initializer_list<TGateCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Unit->Name) + " " + c.Variant);
    EXPECT_EQ(LoadVariant(*c.Unit, c.Variant), c.Kept);
    EXPECT_EQ(c.Unit->Loaded(), c.Kept);
    if (c.Unit->AllProcsNull != nullptr) {
      EXPECT_EQ(c.Unit->AllProcsNull(), !c.Kept);
    }
  }
}

}  // namespace sentrova::media::codec_test
