#pragma once
// The binary interface of the localization library (SNV64Localization.so): its
// entry points, resolved by name, and the language record it fills. Texts are
// zero-terminated UTF-16; Boolean results are one byte. Kept free of the rest of
// the library so that a library of this kind can include it alone.
#include <cstddef>
#include <cstdint>

namespace sentrova::base {

// One language as the library returns it.
struct TLanguageID {
  const char16_t* ID;
  const char16_t* Name;
  std::uint8_t Charset;  // font character set
  std::int32_t Index;
};
static_assert(sizeof(TLanguageID) == 24);
static_assert(offsetof(TLanguageID, ID) == 0);
static_assert(offsetof(TLanguageID, Name) == 8);
static_assert(offsetof(TLanguageID, Charset) == 16);
static_assert(offsetof(TLanguageID, Index) == 20);

extern "C" {
using TGetLibraryVersion = bool (*)(std::int32_t* major, std::int32_t* minor, std::int32_t* third);
using TGetLanguageCount = std::int32_t (*)();
using TGetLanguageList = bool (*)(TLanguageID* list);  // room for the count's elements
using TGetDefaultLanguageID = const char16_t* (*)();
using TGetDefaultSystemLanguageID = const char16_t* (*)();
using TGetLanguageCountryFlagSize = std::int32_t (*)(const char16_t* languageId);
using TGetLanguageCountryFlagData = bool (*)(const char16_t* languageId, void* buffer);  // buffer of the flag's size
using TGetLocalizationResourceSize = std::int32_t (*)(std::int32_t resource);
using TGetLocalizationResourceData = bool (*)(std::int32_t resource, void* buffer);  // buffer of the resource's size
}

namespace localization_entry_points {
inline constexpr const char* kGetLibraryVersion = "GetLibraryVersion";
inline constexpr const char* kGetLanguageCount = "GetLanguageCount";
inline constexpr const char* kGetLanguageList = "GetLanguageList";
inline constexpr const char* kGetDefaultLanguageID = "GetDefaultLanguageID";
inline constexpr const char* kGetDefaultSystemLanguageID = "GetDefaultSystemLanguageID";
inline constexpr const char* kGetLanguageCountryFlagSize = "GetLanguageCountryFlagSize";
inline constexpr const char* kGetLanguageCountryFlagData = "GetLanguageCountryFlagData";
inline constexpr const char* kGetLocalizationResourceSize = "GetLocalizationResourceSize";
inline constexpr const char* kGetLocalizationResourceData = "GetLocalizationResourceData";
}  // namespace localization_entry_points

// The version a library must report: major 7, minor 0, any third number.
inline constexpr std::int32_t kLocalizationLibraryMajor = 7;
inline constexpr std::int32_t kLocalizationLibraryMinor = 0;

}  // namespace sentrova::base
