/*
 * Implements stateless text, GUID, Base64, integer, JSON, variant, language and version helpers on
 * top of private building blocks in an anonymous namespace. UTF-8 text is walked one code point at
 * a time through NextCodePoint, which advances the byte index it is given. Case mapping, length
 * counting and splitting all use that walk. Failures surface as exceptions (EConvertError,
 * EInvalidCast, EErrorInvalidRequest, EError), except the JSON parsers, which return an empty
 * optional for text that is not JSON. The only shared state is the GUID pattern, a function-local
 * static built on first use.
 */
#include "server/core/Utils.h"

#include "base/AsciiCase.h"
#include "base/Encoding.h"
#include "base/Utf.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "server/core/Errors.h"
#include "server/core/Pattern.h"

namespace dossiva::server::core {

using base::EConvertError;
using base::EInvalidCast;
using base::TGUID;

namespace {

// ---- UTF-8 code points --------------------------------------------------------------

using dossiva::base::AppendCodePoint;
using dossiva::base::NextCodePoint;

// Split uses this to compare delimiters as whole code points. Reserving text.size() is an upper
// bound, since every code point takes at least one byte.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  // NextCodePoint moves i past the decoded sequence, so the loop needs no increment of its own.
  for (std::size_t i = 0; i < text.size();) out.push_back(NextCodePoint(text, i));
  return out;
}

// ---- letter case ----------------------------------------------------------------------
// Simple one-to-one mappings for ASCII, Latin-1, Latin Extended-A, basic Greek and
// basic Cyrillic.

char32_t LowerOf(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // Latin-1 capitals U+00C0 to U+00DE shift by 32, skipping U+00D7 (the multiplication sign),
  // which has no case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x130) return 'i';
  // Ÿ lowers to ÿ (U+00FF), outside its own block, so it cannot be handled by the pair rules
  // below.
  if (c == 0x178) return 0xFF;
  // In this block each capital is even and its small letter follows it, for example U+0100 to
  // U+0101.
  if (c >= 0x100 && c <= 0x137) return (c % 2 == 0) ? c + 1 : c;
  // The parity flips here because U+0138 (kra) has no partner: U+0139 is the capital and U+013A
  // its small letter.
  if (c >= 0x139 && c <= 0x148) return (c % 2 == 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return (c % 2 == 0) ? c + 1 : c;
  if (c >= 0x179 && c <= 0x17E) return (c % 2 == 1) ? c + 1 : c;
  // U+03A2 is skipped because it is unassigned, so Σ (U+03A3) still maps to σ (U+03C3).
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  // Cyrillic Ѐ to Џ lie 80 below their small forms, for example U+0400 to U+0450.
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

char32_t UpperOf(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c == 0x131) return 'I';
  // The long s (U+017F) and dotless ı have no small partner of their own, so ToLower(ToUpper(x))
  // need not equal ToLower(x).
  if (c == 0x17F) return 'S';
  if (c >= 0x101 && c <= 0x137) return (c % 2 == 1) ? c - 1 : c;
  if (c >= 0x13A && c <= 0x148) return (c % 2 == 0) ? c - 1 : c;
  if (c >= 0x14B && c <= 0x177) return (c % 2 == 1) ? c - 1 : c;
  if (c >= 0x17A && c <= 0x17E) return (c % 2 == 0) ? c - 1 : c;
  // This check must come before the Greek range. Otherwise final sigma U+03C2 minus 32 would give
  // the unassigned U+03A2 instead of Σ.
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x3B1 && c <= 0x3C9) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  return c;
}

// The mapping is applied per code point, so the code point count never changes, but the byte
// length can: ı (2 bytes) becomes I (1 byte).
template <typename F>
std::string MapCase(std::string_view text, F map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) AppendCodePoint(out, map(NextCodePoint(text, i)));
  return out;
}

// ---- GUID pattern -----------------------------------------------------------------------

const TPattern& GuidPattern() {
  // Function-local statics are initialized once, and thread-safely, on first call. The pattern has
  // no anchors, so Search also finds a GUID inside longer text.
  static const TPattern pattern(R"(\{[a-fA-F0-9]{8}(?:-[a-fA-F0-9]{4}){3}-[a-fA-F0-9]{12}\})");
  return pattern;
}

// ---- Base64 ------------------------------------------------------------------------------

constexpr std::size_t kBase64LineLength = 76;

std::string DecodeBase64(std::string_view text) {
  auto bytes = dossiva::base::Base64Decode(text, dossiva::base::TBase64Input::IgnoreBlanks);
  // Failure uses the same exception type as integer parsing, so callers handle both conversions
  // alike.
  if (!bytes) throw EConvertError("Invalid Base64 text");
  return std::move(*bytes);
}

// ---- integers --------------------------------------------------------------------------

template <typename T>
T ParseInteger(std::string_view text, const char* what) {
  std::string_view s = text;
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  // std::from_chars accepts a leading '-' but not '+', so the plus is stripped here.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  T value{};
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, value);
  // A non-empty ec catches "3000000000" for int32 (result_out_of_range). The ptr != end check
  // rejects trailing text such as "12abc". The message quotes at most 64 characters of the
  // original input.
  if (s.empty() || ec != std::errc() || ptr != end)
    throw EConvertError("'" + std::string(text.substr(0, 64)) + "' is not a valid " + what);
  return value;
}

}  // namespace

// ---- TGuidUtils --------------------------------------------------------------------------

bool TGuidUtils::IsGUID(std::string_view value) { return GuidPattern().Search(value); }

std::string TGuidUtils::ToStringShorter(std::string_view guid) {
  // std::min keeps substr from throwing on the empty text. For "{ABCDEF01-…}" it skips the brace
  // and keeps the 36 characters after it.
  return TStringUtils::ToLower(guid.substr(std::min<std::size_t>(1, guid.size()), 36));
}

std::string TGuidUtils::ToStringShorter(const TGUID& guid) { return ToStringShorter(guid.ToString()); }

// ---- TStringUtils ------------------------------------------------------------------------

std::size_t TStringUtils::Length(std::string_view text) {
  std::size_t count = 0;
  // The count rises once per NextCodePoint step, so "héllo" (6 bytes) gives 5.
  for (std::size_t i = 0; i < text.size(); ++count) NextCodePoint(text, i);
  return count;
}

// Bytes of multi-byte UTF-8 sequences are all 0x80 or above, so only ASCII blanks and controls are
// removed.
std::string TStringUtils::Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string TStringUtils::ToLower(std::string_view text) { return MapCase(text, LowerOf); }

std::string TStringUtils::ToUpper(std::string_view text) { return MapCase(text, UpperOf); }

bool TStringUtils::SameTextAs(std::string_view text, std::string_view other) {
  // Both sides pass through the same mapping, so "ÉCOLE" matches "école". Characters outside the
  // mapped blocks must match exactly.
  return ToLower(text) == ToLower(other);
}

std::string TStringUtils::RemoveText(std::string_view text, std::string_view sub) {
  // An empty sub would be found at the same position forever, because pos would never advance.
  if (sub.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  // Matches are removed left to right without overlap: removing "aa" from "aaa" leaves "a".
  for (std::size_t found; (found = text.find(sub, pos)) != std::string_view::npos; pos = found + sub.size())
    out.append(text.substr(pos, found - pos));
  out.append(text.substr(pos));
  return out;
}

bool TStringUtils::IsBareFileName(std::string_view name) {
  // Any ".." substring is refused, so "a..b" fails as well.
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    // U+0080 to U+009F, the second range of control characters, in UTF-8.
    const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) return false;
  }
  return true;
}

std::string TStringUtils::RemoveDoubleSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (!(c == ' ' && !out.empty() && out.back() == ' ')) out.push_back(c);
  return out;
}

std::vector<std::string> TStringUtils::Split(std::string_view text, std::string_view delimiters) {
  std::vector<std::string> parts;
  // A non-empty text always yields at least one part.
  if (text.empty()) return parts;
  const auto separators = CodePoints(delimiters);
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    // at is the byte offset of the current code point, so a part ends just before a multi-byte
    // delimiter.
    const std::size_t at = i;
    const char32_t cp = NextCodePoint(text, i);
    if (std::find(separators.begin(), separators.end(), cp) != separators.end()) {
      parts.emplace_back(text.substr(start, at - start));
      // Adjacent delimiters give empty parts: "a,,b" with "," yields "a", "", "b".
      start = i;
    }
  }
  // The part after the last delimiter is empty when the text ends with a delimiter.
  parts.emplace_back(text.substr(start));
  return parts;
}

// Anything else gives false, including "1" and " true".
bool TStringUtils::ToBoolean(std::string_view text) { return base::EqualsIgnoreCase(text, "true"); }

std::int32_t TStringUtils::ToInteger(std::string_view text) { return ParseInteger<std::int32_t>(text, "integer value"); }

std::int64_t TStringUtils::ToInt64(std::string_view text) { return ParseInteger<std::int64_t>(text, "integer value"); }

TDateTimeValue TStringUtils::ISO8601ToDateTime(std::string_view text) {
  return TDateTimeUtils::FromISO8601(text, base::TNoOffsetAs::Utc);
}

std::string TStringUtils::Base64Encode(std::string_view text) {
  return dossiva::base::Base64Encode(text, kBase64LineLength);
}

std::string TStringUtils::Base64Decode(std::string_view text) { return DecodeBase64(text); }

std::string TStringUtils::Base64EncodeBytes(const dossiva::base::TBytes& bytes) {
  return dossiva::base::Base64Encode(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), kBase64LineLength);
}

dossiva::base::TBytes TStringUtils::Base64DecodeBytes(std::string_view text) {
  const std::string bytes = DecodeBase64(text);
  return dossiva::base::TBytes(bytes.begin(), bytes.end());
}

std::optional<nlohmann::ordered_json> TStringUtils::ToJSONValue(std::string_view text) {
  // With allow_exceptions set to false, a parse failure returns a discarded value instead of
  // throwing. nullptr means no parser callback.
  auto value = nlohmann::ordered_json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<nlohmann::ordered_json> TStringUtils::ToJSONObject(std::string_view text, bool allowEmpty) {
  // Without allowEmpty, the empty text fails to parse and yields nullopt.
  if (allowEmpty && text.empty()) return nlohmann::ordered_json::object();
  auto value = ToJSONValue(text);
  // Text that is not JSON returns nullopt, while valid JSON of the wrong kind throws, so callers
  // must handle both outcomes.
  if (value && !value->is_object()) throw EInvalidCast("Invalid class typecast: the JSON value is no object");
  return value;
}

std::optional<nlohmann::ordered_json> TStringUtils::ToJSONArray(std::string_view text, bool allowEmpty) {
  if (allowEmpty && text.empty()) return nlohmann::ordered_json::array();
  auto value = ToJSONValue(text);
  if (value && !value->is_array()) throw EInvalidCast("Invalid class typecast: the JSON value is no array");
  return value;
}

void TStringUtils::CheckJSON(std::string_view text) {
  const auto value = ToJSONValue(text);
  if (!value) throw EErrorInvalidRequest("The text is not valid JSON");
  if (TJsonUtils::HoldsNulCharacter(*value)) throw EErrorInvalidRequest("JSON text with the character U+0000 cannot be stored");
}

TGUID TStringUtils::ToGUID(std::string_view text) {
  std::string braced;
  braced.reserve(text.size() + 2);
  // Braces are added only where missing, so "{x" gains only a closing brace. TryParse then decides
  // validity.
  if (!text.starts_with('{')) braced.push_back('{');
  braced.append(text);
  if (!braced.ends_with('}')) braced.push_back('}');
  if (auto guid = TGUID::TryParse(braced)) return *guid;
  throw EError(404, TAppErrorCode::InvalidId, "Invalid ID");
}

// ---- TVariantUtils --------------------------------------------------------------------------

std::string TVariantUtils::ToText(const TVariant& value) {
  struct TVisitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(TNull) const { return {}; }
    std::string operator()(bool b) const { return b ? "True" : "False"; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const {
      char buffer[64];
      // Without a format argument, to_chars writes the shortest form that reads back exactly, e.g.
      // 0.1 gives "0.1" and 1e20 gives "1e+20". 64 bytes is enough for any double.
      const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
      return ec == std::errc() ? std::string(buffer, end) : std::string();
    }
    std::string operator()(const std::string& s) const { return s; }
  };
  return std::visit(TVisitor{}, value);
}

// ---- TSystemLanguageUtils, TVersion, TJsonUtils ---------------------------------------------

std::string TSystemLanguageUtils::ToFolderName(TSystemLanguage language) {
  switch (language) {
    case TSystemLanguage::pt_br: return "pt";
    case TSystemLanguage::es_es: return "es";
    // The default branch covers en_us and any other stored value.
    default: return "en-us";
  }
}

int TSystemLanguageUtils::FromName(std::string_view name) {
  // The result is an int rather than the enum, so -1 can signal an unknown name.
  for (auto language : {TSystemLanguage::en_us, TSystemLanguage::pt_br, TSystemLanguage::es_es})
    if (base::EqualsIgnoreCase(name, ToName(language))) return static_cast<int>(language);
  return -1;
}

std::string TSystemLanguageUtils::ToName(TSystemLanguage language) {
  switch (language) {
    case TSystemLanguage::en_us: return "en_us";
    case TSystemLanguage::pt_br: return "pt_br";
    case TSystemLanguage::es_es: return "es_es";
  }
  // This is reached only for a value outside the three enumerators, such as one cast from an
  // integer.
  return {};
}

std::string TSystemLanguageUtils::ToLanguageName(TSystemLanguage language) {
  switch (language) {
    case TSystemLanguage::en_us: return "english";
    case TSystemLanguage::pt_br: return "portuguese";
    case TSystemLanguage::es_es: return "spanish";
  }
  return {};
}

std::string TVersion::ToShortDescription() {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Release);
}

bool TJsonUtils::HoldsNulCharacter(const nlohmann::ordered_json& value) {
  // JSON strings are held as std::string, which can contain a '\0' in the middle.
  if (value.is_string()) return value.get_ref<const std::string&>().find('\0') != std::string::npos;
  if (value.is_object()) {
    for (const auto& [key, item] : value.items())
      if (key.find('\0') != std::string::npos || HoldsNulCharacter(item)) return true;
    return false;
  }
  if (value.is_array()) {
    for (const auto& item : value)
      if (HoldsNulCharacter(item)) return true;
  }
  // Numbers, Booleans and null cannot hold the character.
  return false;
}

}  // namespace dossiva::server::core
