// A stand-in localization library for the tests: three languages with flags and
// a zlib-packed translation file (resource 1). Compile definitions make the
// variants: DOUBLE_VERSION=major,minor,third, DOUBLE_COUNT_ZERO,
// DOUBLE_COUNT_HUGE (a count far above any real list; its list writer aborts,
// since a caller that gets there has sized an array for that count),
// DOUBLE_LIST_FAILS, DOUBLE_WITHOUT_FLAG_DATA (that entry point missing),
// DOUBLE_NEGATIVE_FLAG, DOUBLE_BAD_RESOURCE (data that does not unpack),
// DOUBLE_MEDIA_TEXTS (Portuguese, English and Spanish, with the texts of the
// media library that follow the language).
//
// Besides the library's entry points it exports two counters for the tests,
// which keep the library loaded while they read them. When the environment
// names a file in SENTROVA_LOCALIZATION_DOUBLE_LOG, each entry point called
// appends its name there (for tests that run the library in another program).
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/ULocalizationLibrary.h"

#ifndef DOUBLE_VERSION
#define DOUBLE_VERSION 7, 0, 1
#endif

#define EXPORT extern "C" __attribute__((visibility("default")))

using sentrova::base::TLanguageID;

namespace {

constexpr std::int32_t kVersion[] = {DOUBLE_VERSION};

struct TDoubleLanguage {
  const char16_t* ID;
  const char16_t* Name;
  std::uint8_t Charset;
  std::int32_t Index;
  std::int32_t FlagSize;
  std::uint8_t FlagByte;
};

const TDoubleLanguage kLanguages[] = {
    {u"pt-BR", u"Portuguese (Brazil)", 0, 1, 4, 0xB1},
    {u"en-US", u"English", 0, 2, 6, 0xE2},
#if defined(DOUBLE_MEDIA_TEXTS)
    {u"es-ES", u"Spanish", 0, 3, 5, 0xE5},
#elif defined(DOUBLE_NEGATIVE_FLAG)
    {u"ar-SA", u"Arabic", 178, 3, -8, 0xA3},
#else
    {u"ar-SA", u"Arabic", 178, 3, 8, 0xA3},
#endif
};

// The translation file, "|" standing for the language delimiter. Language 2
// (en-US) is the default language.
#ifdef DOUBLE_MEDIA_TEXTS
// The media driver messages (keys IDS_10000 to IDS_10028) are added to it as
// "Mensagem N", "Message N" and "Mensaje N", N being the key's number.
constexpr std::string_view kFile =
    "#languages|pt-BR|en-US|es-ES|\r\n"
    "[TD_Traducao]\r\n"
    "stStrings_Unicode\r\n"
    "IDS_16000|Gravação|Recording|Grabación|\r\n"
    "IDS_16002|Visualização|Viewing|Visualización|\r\n"
    "IDS_201000|Auto-Cura|Self-healing|Autorreparación|\r\n"
    "IDS_201001|Troca de perfil de gravação|Recording profile change|Cambio de perfil de grabación|\r\n";
constexpr int kFirstMessageKey = 10000;
constexpr int kLastMessageKey = 10028;
#else
constexpr std::string_view kFile =
    "#languages|pt-BR|en-US|ar-SA|\r\n"
    "[TD_Traducao]\r\n"
    "stDlgsCaptions_Unicode\r\n"
    "&Yes|&Sim|&Yes|&نعم|\r\n"
    "stStrings_Unicode\r\n"
    "IDS_11002|Sim (biblioteca)|Yes|نعم|\r\n"
    "IDS_0000||Black|أسود|\r\n"
    "IDS_4022|Linha 1#13Linha 2|Line 1#13Line 2||\r\n"
    "IDS_500|Só português|\r\n"
    "[TTestBase]\r\n"
    "stStrings_Unicode\r\n"
    "IDS_1|base 1|base 1 en|\r\n"
    "IDS_2|base 2|base 2 en|\r\n"
    "IDS_3|base 3|base 3 en|\r\n"
    "stHints_Unicode\r\n"
    "Button1|dica base|base hint|\r\n"
    "[TTestMiddle]\r\n"
    "stStrings_Unicode\r\n"
    "ids_2|meio 2|middle 2 en|\r\n"
    "IDS_4|meio 4|middle 4 en|\r\n"
    "[TTestLeaf]\r\n"
    "stStrings_Unicode\r\n"
    "IDS_3|folha 3|leaf 3 en|\r\n"
    "stHints_Unicode\r\n"
    "BUTTON1|dica folha|leaf hint|\r\n";
#endif

int gVersionCalls = 0;
std::int32_t gLastResource = 0;

void Log(const char* entryPoint) {
  if (const char* file = std::getenv("SENTROVA_LOCALIZATION_DOUBLE_LOG"))
    std::ofstream(file, std::ios::app) << entryPoint << '\n';
}

std::vector<std::uint8_t> PackedFile() {
  std::string text(kFile);
#ifdef DOUBLE_MEDIA_TEXTS
  for (int key = kFirstMessageKey; key <= kLastMessageKey; ++key) {
    const std::string n = std::to_string(key);
    text += "IDS_" + n + "|Mensagem " + n + "|Message " + n + "|Mensaje " + n + "|\r\n";
  }
#endif
  for (char& c : text)
    if (c == '|') c = '\x01';
#ifdef DOUBLE_BAD_RESOURCE
  return std::vector<std::uint8_t>(text.begin(), text.end());  // not packed at all
#else
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::vector<std::uint8_t> packed(size);
  compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
            Z_BEST_COMPRESSION);
  packed.resize(size);
  return packed;
#endif
}

const TDoubleLanguage* FindLanguage(const char16_t* id) {
  if (id == nullptr) return nullptr;
  for (const auto& language : kLanguages)
    if (std::u16string_view(language.ID) == id) return &language;
  return nullptr;
}

}  // namespace

EXPORT bool GetLibraryVersion(std::int32_t* major, std::int32_t* minor, std::int32_t* third) {
  ++gVersionCalls;
  Log("GetLibraryVersion");
  *major = kVersion[0];
  *minor = kVersion[1];
  *third = kVersion[2];
  return true;
}

EXPORT std::int32_t GetLanguageCount() {
#if defined(DOUBLE_COUNT_ZERO)
  return 0;
#elif defined(DOUBLE_COUNT_HUGE)
  return 0x7FFFFFF0;
#else
  return static_cast<std::int32_t>(std::size(kLanguages));
#endif
}

EXPORT bool GetLanguageList(TLanguageID* list) {
#if defined(DOUBLE_LIST_FAILS)
  return false;
#elif defined(DOUBLE_COUNT_HUGE)
  std::abort();  // the caller sized an array for the huge count
#else
  Log("GetLanguageList");
  for (const auto& language : kLanguages)
    *list++ = TLanguageID{language.ID, language.Name, language.Charset, language.Index};
  return true;
#endif
}

EXPORT const char16_t* GetDefaultLanguageID() { return u"en-US"; }

EXPORT const char16_t* GetDefaultSystemLanguageID() { return u"pt-BR"; }

EXPORT std::int32_t GetLanguageCountryFlagSize(const char16_t* languageId) {
  const TDoubleLanguage* language = FindLanguage(languageId);
  return language != nullptr ? language->FlagSize : 0;
}

#ifndef DOUBLE_WITHOUT_FLAG_DATA
EXPORT bool GetLanguageCountryFlagData(const char16_t* languageId, void* buffer) {
  const TDoubleLanguage* language = FindLanguage(languageId);
  if (language == nullptr || language->FlagSize <= 0) return false;
  std::memset(buffer, language->FlagByte, static_cast<std::size_t>(language->FlagSize));
  return true;
}
#endif

EXPORT std::int32_t GetLocalizationResourceSize(std::int32_t resource) {
  gLastResource = resource;
  Log("GetLocalizationResourceSize");
  return resource == 1 ? static_cast<std::int32_t>(PackedFile().size()) : 0;
}

EXPORT bool GetLocalizationResourceData(std::int32_t resource, void* buffer) {
  if (resource != 1) return false;
  const auto packed = PackedFile();
  std::memcpy(buffer, packed.data(), packed.size());
  return true;
}

// Test counters.
EXPORT int DoubleVersionCalls() { return gVersionCalls; }
EXPORT std::int32_t DoubleLastResource() { return gLastResource; }
