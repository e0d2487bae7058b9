#pragma once
// Small stateless helpers every server area uses: GUID text forms, text operations and
// conversions, JSON parsing helpers, variant and nullable unwrapping, the server's
// languages and its version.
//
// Texts are UTF-8. Character counts and positions are in Unicode code points. Letter
// case is changed (and ignored in comparisons) for ASCII, Latin-1, Latin Extended-A,
// basic Greek and basic Cyrillic letters, one code point for one code point; every
// other character compares as itself.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/describe/enum.hpp>
#include <nlohmann/json_fwd.hpp>

#include "base/Convert.h"
#include "server/core/DateTimeUtils.h"
#include "base/Guid.h"
#include "base/SafeString.h"

namespace dossiva::server::core {

class TObject;

class TGuidUtils {
 public:
  // True when the text contains a braced GUID anywhere (the match is not anchored).
  static bool IsGUID(std::string_view value);
  // Characters 2 to 37 of the braced text, lower case: 36 characters without braces.
  static std::string ToStringShorter(std::string_view guid);
  static std::string ToStringShorter(const base::TGUID& guid);
};

class TStringUtils {
 public:
  static std::size_t Length(std::string_view text);  // code points
  // Without leading and trailing blanks and control characters (bytes up to U+0020).
  static std::string Trim(std::string_view text);
  static std::string ToLower(std::string_view text);
  static std::string ToUpper(std::string_view text);
  static bool SameTextAs(std::string_view text, std::string_view other);
  // Every occurrence of `sub` removed; letter case matters.
  static std::string RemoveText(std::string_view text, std::string_view sub);
  // Runs of blanks collapsed to one blank.
  static std::string RemoveDoubleSpaces(std::string_view text);
  // A file name from outside that can be used as one: not empty, not ".", without a
  // path separator, "..", NUL or any other control character.
  static bool IsBareFileName(std::string_view name);
  // Every character of `delimiters` separates; empty parts are kept; the empty text
  // gives no part.
  static std::vector<std::string> Split(std::string_view text, std::string_view delimiters);
  // True exactly when the text is "true" without regard to letter case.
  static bool ToBoolean(std::string_view text);
  // Decimal integers (optional sign, blanks around allowed); anything else or a value
  // out of range raises EConvertError.
  static std::int32_t ToInteger(std::string_view text);
  static std::int64_t ToInt64(std::string_view text);
  // ISO 8601 text; a text without offset is read as UTC. Bad text raises EConvertError.
  static TDateTimeValue ISO8601ToDateTime(std::string_view text);
  // Base64 of the text's UTF-8 bytes with CR LF between lines of 76 characters.
  static std::string Base64Encode(std::string_view text);
  // The text from Base64; line breaks and blanks are ignored, padding is optional,
  // any other character that is not Base64 raises EConvertError.
  static std::string Base64Decode(std::string_view text);
  static std::string Base64EncodeBytes(const dossiva::base::TBytes& bytes);
  static dossiva::base::TBytes Base64DecodeBytes(std::string_view text);
  // Parsing JSON. Text that is not JSON gives nothing; JSON of the other kind raises
  // EInvalidCast. With allowEmpty, the empty text gives an empty object (array).
  static std::optional<nlohmann::ordered_json> ToJSONObject(std::string_view text, bool allowEmpty = false);
  static std::optional<nlohmann::ordered_json> ToJSONArray(std::string_view text, bool allowEmpty = false);
  static std::optional<nlohmann::ordered_json> ToJSONValue(std::string_view text);
  // Refuses, with EErrorInvalidRequest (400 / 1003), a text that is not JSON or that
  // PostgreSQL's jsonb cannot hold (a string with the character U+0000).
  static void CheckJSON(std::string_view text);
  // ToGUID: the text with or without braces; anything else raises EError 404 / 1023
  // "Invalid ID".
  static base::TGUID ToGUID(std::string_view text);
};

// A small variant: unassigned, Null, Boolean, integer, floating-point number, text.
struct TNull {
  friend bool operator==(TNull, TNull) = default;
};
using TVariant = std::variant<std::monostate, TNull, bool, std::int64_t, double, std::string>;

class TVariantUtils {
 public:
  // The text of the value; unassigned and Null give the empty text, Booleans "True"
  // and "False", numbers their shortest decimal form with a full stop.
  static std::string ToText(const TVariant& value);
};

enum class TSystemLanguage { en_us = 0, pt_br = 1, es_es = 2 };
BOOST_DESCRIBE_ENUM(TSystemLanguage, en_us, pt_br, es_es)

class TSystemLanguageUtils {
 public:
  // The web client's folder: "pt", "es", else "en-us".
  static std::string ToFolderName(TSystemLanguage language);
  // The ordinal of the language with that identifier (letter case ignored), -1 if none.
  static int FromName(std::string_view name);
  // The identifier: "en_us", "pt_br", "es_es".
  static std::string ToName(TSystemLanguage language);
  // PostgreSQL's text-search configuration: "english", "portuguese", "spanish".
  static std::string ToLanguageName(TSystemLanguage language);
};

class TVersion {
 public:
  static constexpr int Major = 2;
  static constexpr int Minor = 3;
  static constexpr int Release = 0;
  static std::string ToShortDescription();  // "2.3.0"
};

class TJsonUtils {
 public:
  // A described object's serialized properties as compact JSON text, keys in
  // property order; properties named in `ignored` (member or JSON name) are left out.
  static std::string ObjectToJsonText(const TObject& object, const std::vector<std::string>& ignored = {});
  static nlohmann::ordered_json ObjectToJSONObject(const TObject& object, const std::vector<std::string>& ignored = {});
  // The text stored for a custom field's specific attributes object.
  static std::string AttributesToJsonText(const TObject& attributes);
  // Whether a text or member name anywhere in the value holds U+0000, which PostgreSQL's
  // text and jsonb cannot hold.
  static bool HoldsNulCharacter(const nlohmann::ordered_json& value);
};

}  // namespace dossiva::server::core
