/*
 * Binds parameters, runs statements and reads result cells for TQuery. A change of SQL text
 * through TSQLText calls SqlChanged, which closes any result, passes the text through
 * TranslateParameters and rebuilds the parameter list from the names that returns, keeping values
 * by name. Each TParam holds a typed value and turns it into a libpq wire value (type oid, text or
 * binary, or null) when Run sends the translated SQL through Execute. Rows stay in a TQueryResult
 * and are walked with Eof and Next. Each TField converts the server's text of one column in the
 * current row into a C++ value.
 */
#include "platform/db/Query.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/AsciiCase.h"
#include "base/Encoding.h"
#include "base/Iso8601.h"
#include "platform/db/Native.h"
#include "platform/db/SqlParameters.h"

namespace dossiva::platform::db {

using base::EqualsIgnoreCase;
using base::TGUID;

namespace {

// Type oids of the server's built-in types.
constexpr std::uint32_t kOidBool = 16, kOidBytea = 17, kOidChar = 18, kOidName = 19, kOidInt8 = 20,
                        kOidInt2 = 21, kOidInt4 = 23, kOidText = 25, kOidJson = 114, kOidFloat4 = 700,
                        kOidFloat8 = 701, kOidBpchar = 1042, kOidVarchar = 1043, kOidDate = 1082,
                        kOidTime = 1083, kOidTimestamp = 1114, kOidTimestamptz = 1184, kOidNumeric = 1700,
                        kOidUuid = 2950, kOidUuidArray = 2951, kOidTextArray = 1009, kOidVarcharArray = 1015,
                        kOidJsonb = 3802, kOidTimetz = 1266;

[[noreturn]] void UsageError(std::string message) {
  throw EDatabaseError(EDatabaseError::TKind::Usage, std::move(message));
}

// Maps a bound type to the oid sent with its value; Unknown also answers 0, like String.
std::uint32_t OidOf(TFieldType type) {
  switch (type) {
    case TFieldType::Boolean: return kOidBool;
    case TFieldType::Integer: return kOidInt4;
    case TFieldType::LargeInt: return kOidInt8;
    case TFieldType::Float: return kOidFloat8;
    case TFieldType::String: return 0;  // untyped: the server infers it
    case TFieldType::Guid: return kOidUuid;
    case TFieldType::DateTime: return kOidTimestamp;
    case TFieldType::TimeStamp: return kOidTimestamptz;
    case TFieldType::Date: return kOidDate;
    case TFieldType::Time: return kOidTime;
    case TFieldType::Blob: return kOidBytea;
    case TFieldType::GuidArray: return kOidUuidArray;
    case TFieldType::StringArray: return kOidTextArray;
    case TFieldType::Unknown: break;
  }
  return 0;
}

// The reverse mapping, used for result columns: small integers read as Integer, numeric as Float
// (that is, as a double), json and the character types as String, and time with zone as Time. Any
// other oid gives Unknown, which Value reads as text.
TFieldType TypeOfOid(std::uint32_t oid) {
  switch (oid) {
    case kOidBool: return TFieldType::Boolean;
    case kOidInt2:
    case kOidInt4: return TFieldType::Integer;
    case kOidInt8: return TFieldType::LargeInt;
    case kOidFloat4:
    case kOidFloat8:
    case kOidNumeric: return TFieldType::Float;
    case kOidText:
    case kOidVarchar:
    case kOidBpchar:
    case kOidChar:
    case kOidName:
    case kOidJson:
    case kOidJsonb: return TFieldType::String;
    case kOidUuid: return TFieldType::Guid;
    case kOidTimestamp: return TFieldType::DateTime;
    case kOidTimestamptz: return TFieldType::TimeStamp;
    case kOidDate: return TFieldType::Date;
    case kOidTime:
    case kOidTimetz: return TFieldType::Time;
    case kOidBytea: return TFieldType::Blob;
    case kOidUuidArray: return TFieldType::GuidArray;
    case kOidTextArray:
    case kOidVarcharArray: return TFieldType::StringArray;
    default: return TFieldType::Unknown;
  }
}

// Split of an instant into calendar fields, local or UTC, with microseconds.
struct TCalendar {
  std::tm Tm{};
  long Micros = 0;
};

// Splits into whole seconds and microseconds with the remainder kept non-negative. One microsecond
// before the epoch gives seconds -1 and 999999 microseconds, so the calendar fields stay right for
// instants before 1970.
TCalendar Split(TTimePoint tp, bool local) {
  using namespace std::chrono;
  const auto us = duration_cast<microseconds>(tp.time_since_epoch()).count();
  long long secs = us / 1000000;
  long micros = static_cast<long>(us % 1000000);
  if (micros < 0) {
    micros += 1000000;
    --secs;
  }
  const std::time_t t = static_cast<std::time_t>(secs);
  TCalendar c;
  c.Micros = micros;
  // Years 1 to 9999 only: PostgreSQL has no year 0 (it refuses one), and a later year
  // reads back as text that no reader here takes.
  const bool split = local ? localtime_r(&t, &c.Tm) != nullptr : gmtime_r(&t, &c.Tm) != nullptr;
  if (!split || c.Tm.tm_year < 1 - 1900 || c.Tm.tm_year > 9999 - 1900) UsageError("Date and time out of range");
  return c;
}

std::string FormatDate(const std::tm& tm) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  return buf;
}

// The local form has no offset; the UTC form appends "+00", giving the shape YYYY-MM-DD
// HH:MM:SS.ffffff+00.
std::string FormatTimestamp(TTimePoint tp, bool local) {
  const TCalendar c = Split(tp, local);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06ld%s", c.Tm.tm_year + 1900, c.Tm.tm_mon + 1,
                c.Tm.tm_mday, c.Tm.tm_hour, c.Tm.tm_min, c.Tm.tm_sec, c.Micros, local ? "" : "+00");
  return buf;
}

// NaN and the infinities use the server's spellings, which AsFloat reads back. Other values come
// from std::to_chars, the shortest text that reads back to the same double.
std::string FormatDouble(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Puts one array element in double quotes and escapes each quote and backslash with a backslash,
// so commas, braces and the word NULL inside it stay plain text.
std::string ArrayElement(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// The server's text of a date, time or timestamp: "YYYY-MM-DD[ HH:MM:SS[.ffffff]][+HH[:MM[:SS]]]",
// or "HH:MM:SS...[+HH...]" for a time of day; kept to the microsecond.
TTimePoint ParseDateTime(std::string_view s, TFieldType type) {
  // Time-only parsing is chosen for Time fields, and offsets that include seconds are accepted;
  // text the parser rejects is a usage error that quotes it.
  base::TIso8601Rules rules;
  rules.TimeOnly = type == TFieldType::Time;
  rules.OffsetSeconds = true;
  const auto tp = base::ParseIso8601(s, rules);
  if (!tp) UsageError("Cannot read \"" + std::string(s) + "\" as a date and time");
  return *tp;
}

// Elements of a one-dimensional array literal; NULL elements as nullopt.
std::vector<std::optional<std::string>> ParseArray(std::string_view s) {
  std::vector<std::optional<std::string>> out;
  const auto eq = s.find('=');  // "[1:2]={...}"
  // A dimension prefix such as [1:2]= is dropped only when the text starts with "[".
  if (!s.empty() && s.front() == '[' && eq != std::string_view::npos) s.remove_prefix(eq + 1);
  if (s.size() < 2 || s.front() != '{' || s.back() != '}') UsageError("Cannot read the value as an array");
  std::size_t i = 1;
  const std::size_t end = s.size() - 1;
  // i walks between the braces, so "{}" gives an empty list at once.
  if (i == end) return out;
  while (i <= end) {
    std::string item;
    bool quoted = false;
    if (s[i] == '"') {
      quoted = true;
      ++i;
      // Inside quotes a backslash makes the next character literal, and commas and braces stay
      // part of the element.
      while (i < end && s[i] != '"') {
        if (s[i] == '\\' && i + 1 < end) ++i;
        item += s[i++];
      }
      ++i;  // closing quote
    } else {
      while (i < end && s[i] != ',') item += s[i++];
      if (!item.empty() && item.front() == '{') UsageError("Only one-dimensional arrays can be read");
    }
    // Only an unquoted NULL, in any letter case, is a null element: {a,"NULL",null} gives "a",
    // "NULL" and nullopt.
    if (!quoted && EqualsIgnoreCase(item, "NULL"))
      out.emplace_back(std::nullopt);
    else
      out.emplace_back(std::move(item));
    ++i;  // the comma (or the closing brace)
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// TParam

void TParam::Clear(TFieldType type) {
  // A null keeps its type, so Wire still sends that type's oid with the null.
  type_ = type;
  value_ = std::monostate{};
}
void TParam::SetBoolean(bool v) { type_ = TFieldType::Boolean, value_ = v; }
void TParam::SetInteger(std::int32_t v) { type_ = TFieldType::Integer, value_ = v; }
void TParam::SetLargeInt(std::int64_t v) { type_ = TFieldType::LargeInt, value_ = v; }
void TParam::SetFloat(double v) { type_ = TFieldType::Float, value_ = v; }
// SetString leaves the type to the server, while SetText makes Wire send the text oid explicitly.
void TParam::SetString(std::string v) { type_ = TFieldType::String, typedText_ = false, value_ = std::move(v); }
void TParam::SetText(std::string v) { type_ = TFieldType::String, typedText_ = true, value_ = std::move(v); }
void TParam::SetGuid(const TGUID& v) { type_ = TFieldType::Guid, value_ = v; }
void TParam::SetDateTime(TTimePoint v) { type_ = TFieldType::DateTime, value_ = v; }
void TParam::SetTimeStamp(TTimePoint v) { type_ = TFieldType::TimeStamp, value_ = v; }
void TParam::SetDate(TTimePoint v) { type_ = TFieldType::Date, value_ = v; }
void TParam::SetBytes(TBytes v) { type_ = TFieldType::Blob, value_ = std::move(v); }
void TParam::SetGuidArray(std::vector<TGUID> v) { type_ = TFieldType::GuidArray, value_ = std::move(v); }
void TParam::SetStringArray(std::vector<std::string> v) { type_ = TFieldType::StringArray, value_ = std::move(v); }

namespace {

// The text used when a value is bound as String: booleans as true/false, time points as local time
// without offset, bytes as their raw characters and GUIDs through ToShortString. Arrays cannot be
// bound this way.
std::string ValueText(const TValue& v) {
  struct Visitor {
    std::string operator()(std::monostate) const { return {}; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(std::int32_t i) const { return std::to_string(i); }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return FormatDouble(d); }
    std::string operator()(const std::string& t) const { return t; }
    std::string operator()(const TGUID& g) const { return g.ToShortString(); }
    std::string operator()(TTimePoint tp) const { return FormatTimestamp(tp, true); }
    std::string operator()(const TBytes& b) const { return std::string(b.begin(), b.end()); }
    std::string operator()(const std::vector<TGUID>&) const { UsageError("An array cannot be bound as text"); }
    std::string operator()(const std::vector<std::string>&) const {
      UsageError("An array cannot be bound as text");
    }
  };
  return std::visit(Visitor{}, v);
}

[[noreturn]] void CannotBind(const std::string& name, const char* what) {
  UsageError("The value of parameter \"" + name + "\" cannot be bound as " + what);
}

}  // namespace

void TParam::SetValue(const TValue& value, TFieldType type) {
  // A null value keeps the requested type. With no type requested, the type follows the
  // alternative held: a string becomes an untyped String and a time point becomes a DateTime.
  if (std::holds_alternative<std::monostate>(value)) return Clear(type);
  if (type == TFieldType::Unknown) {
    if (std::holds_alternative<std::string>(value)) return SetString(std::get<std::string>(value));
    type_ = std::visit(
        [](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, bool>) return TFieldType::Boolean;
          else if constexpr (std::is_same_v<T, std::int32_t>) return TFieldType::Integer;
          else if constexpr (std::is_same_v<T, std::int64_t>) return TFieldType::LargeInt;
          else if constexpr (std::is_same_v<T, double>) return TFieldType::Float;
          else if constexpr (std::is_same_v<T, TGUID>) return TFieldType::Guid;
          else if constexpr (std::is_same_v<T, TTimePoint>) return TFieldType::DateTime;
          else if constexpr (std::is_same_v<T, TBytes>) return TFieldType::Blob;
          else if constexpr (std::is_same_v<T, std::vector<TGUID>>) return TFieldType::GuidArray;
          else if constexpr (std::is_same_v<T, std::vector<std::string>>) return TFieldType::StringArray;
          else return TFieldType::Unknown;
        },
        value);
    typedText_ = false;
    value_ = value;
    return;
  }
  // With a type requested, the value is converted to it, and anything that does not convert is a
  // usage error naming the parameter. CannotBind never returns, so no case falls through to the
  // next.
  const auto* text = std::get_if<std::string>(&value);
  switch (type) {
    case TFieldType::String:
      return SetString(ValueText(value));
    case TFieldType::Guid:
      if (const auto* g = std::get_if<TGUID>(&value)) return SetGuid(*g);
      if (text) {
        if (auto g = TGUID::TryParseAny(*text)) return SetGuid(*g);
      }
      CannotBind(name_, "a GUID");
    case TFieldType::Boolean:
      if (const auto* b = std::get_if<bool>(&value)) return SetBoolean(*b);
      if (const auto* i = std::get_if<std::int32_t>(&value)) return SetBoolean(*i != 0);
      if (const auto* i = std::get_if<std::int64_t>(&value)) return SetBoolean(*i != 0);
      if (text) {
        // true and false match in any letter case; t, f, 1 and 0 match only as written.
        if (EqualsIgnoreCase(*text, "true") || *text == "t" || *text == "1") return SetBoolean(true);
        if (EqualsIgnoreCase(*text, "false") || *text == "f" || *text == "0") return SetBoolean(false);
      }
      CannotBind(name_, "a Boolean");
    case TFieldType::Integer:
    case TFieldType::LargeInt: {
      std::int64_t n = 0;
      // Integers, booleans and whole-text decimal numbers are accepted. A value bound as Integer
      // must fit 32 bits, so 3000000000 is refused.
      if (const auto* i = std::get_if<std::int32_t>(&value)) n = *i;
      else if (const auto* l = std::get_if<std::int64_t>(&value)) n = *l;
      else if (const auto* b = std::get_if<bool>(&value)) n = *b ? 1 : 0;
      else if (text) {
        // The whole text must be the number: "12" binds, while "12 " and "12.5" do not.
        const auto r = std::from_chars(text->data(), text->data() + text->size(), n);
        if (r.ec != std::errc() || r.ptr != text->data() + text->size()) CannotBind(name_, "an integer");
      } else CannotBind(name_, "an integer");
      if (type == TFieldType::LargeInt) return SetLargeInt(n);
      if (n < INT32_MIN || n > INT32_MAX) CannotBind(name_, "a 32-bit integer");
      return SetInteger(static_cast<std::int32_t>(n));
    }
    case TFieldType::Float: {
      if (const auto* d = std::get_if<double>(&value)) return SetFloat(*d);
      if (const auto* i = std::get_if<std::int32_t>(&value)) return SetFloat(*i);
      // A 64-bit integer beyond the exact range of a double binds as the nearest double.
      if (const auto* l = std::get_if<std::int64_t>(&value)) return SetFloat(static_cast<double>(*l));
      if (text) {
        double d = 0;
        const auto r = std::from_chars(text->data(), text->data() + text->size(), d);
        if (r.ec == std::errc() && r.ptr == text->data() + text->size()) return SetFloat(d);
      }
      CannotBind(name_, "a number");
    }
    case TFieldType::DateTime:
    case TFieldType::TimeStamp:
    // Text is parsed as a date and time for all three types. A Date keeps the whole instant, and
    // Wire writes only its local calendar date.
    case TFieldType::Date: {
      TTimePoint tp;
      if (const auto* t = std::get_if<TTimePoint>(&value)) tp = *t;
      else if (text) tp = ParseDateTime(*text, TFieldType::DateTime);
      else CannotBind(name_, "a date and time");
      if (type == TFieldType::DateTime) return SetDateTime(tp);
      if (type == TFieldType::TimeStamp) return SetTimeStamp(tp);
      return SetDate(tp);
    }
    case TFieldType::Blob:
      if (const auto* b = std::get_if<TBytes>(&value)) return SetBytes(*b);
      // Text binds its characters unchanged as bytes.
      if (text) return SetBytes(TBytes(text->begin(), text->end()));
      CannotBind(name_, "bytes");
    case TFieldType::GuidArray:
      if (const auto* a = std::get_if<std::vector<TGUID>>(&value)) return SetGuidArray(*a);
      // A list of texts binds only if every element parses as a GUID; one bad element refuses the
      // whole list.
      if (const auto* a = std::get_if<std::vector<std::string>>(&value)) {
        std::vector<TGUID> ids;
        for (const auto& t : *a) {
          auto g = TGUID::TryParseAny(t);
          if (!g) CannotBind(name_, "GUIDs");
          ids.push_back(*g);
        }
        return SetGuidArray(std::move(ids));
      }
      CannotBind(name_, "GUIDs");
    case TFieldType::StringArray:
      if (const auto* a = std::get_if<std::vector<std::string>>(&value)) return SetStringArray(*a);
      if (const auto* a = std::get_if<std::vector<TGUID>>(&value)) {
        std::vector<std::string> texts;
        // GUIDs bind as their short text form.
        for (const auto& g : *a) texts.push_back(g.ToShortString());
        return SetStringArray(std::move(texts));
      }
      CannotBind(name_, "texts");
    case TFieldType::Time:
      // A time of day accepts only text, which is kept as given and sent with the time oid.
      if (text) {
        type_ = TFieldType::Time;
        typedText_ = false;
        value_ = *text;
        return;
      }
      CannotBind(name_, "a time");
    case TFieldType::Unknown:
      break;
  }
}

// Builds what Run hands libpq for one parameter: the oid, the text or bytes, and the binary flag.
// A null leaves Value unset, and so does an empty string when emptyStringAsNull is on; either way
// the server receives SQL NULL.
TParam::TWire TParam::Wire(bool emptyStringAsNull) const {
  TWire w;
  w.Oid = type_ == TFieldType::String && typedText_ ? kOidText : OidOf(type_);
  struct Visitor {
    TWire& w;
    TFieldType type;
    bool emptyAsNull;
    void operator()(std::monostate) {}
    void operator()(bool v) { w.Value = v ? "t" : "f"; }
    void operator()(std::int32_t v) { w.Value = std::to_string(v); }
    void operator()(std::int64_t v) { w.Value = std::to_string(v); }
    void operator()(double v) { w.Value = FormatDouble(v); }
    void operator()(const std::string& v) {
      if (!(v.empty() && emptyAsNull)) w.Value = v;
    }
    void operator()(const TGUID& v) { w.Value = v.ToShortString(); }
    // Date sends the local calendar date, DateTime the local time without offset, and TimeStamp
    // the UTC time with +00, so a timestamptz column gets the same instant whatever the session's
    // zone.
    void operator()(TTimePoint v) {
      if (type == TFieldType::Date)
        w.Value = FormatDate(Split(v, true).Tm);
      else
        w.Value = FormatTimestamp(v, type == TFieldType::DateTime);
    }
    // Bytes go in binary format and need no escaping; Run takes their length from the string's
    // size.
    void operator()(const TBytes& v) {
      w.Value = std::string(v.begin(), v.end());
      w.Binary = true;
    }
    void operator()(const std::vector<TGUID>& v) {
      std::string s = "{";
      // GUID text needs no quoting, so the elements are joined as they are.
      for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + v[i].ToShortString();
      w.Value = s + "}";
    }
    void operator()(const std::vector<std::string>& v) {
      std::string s = "{";
      for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + ArrayElement(v[i]);
      w.Value = s + "}";
    }
  };
  std::visit(Visitor{w, type_, emptyStringAsNull}, value_);
  return w;
}

// ---------------------------------------------------------------------------
// TParams

TParam& TParams::operator[](std::size_t index) {
  if (index >= items_.size()) UsageError("Parameter index " + std::to_string(index) + " is out of range");
  return items_[index];
}

// Names compare ignoring ASCII case, and a parameter without a name is never found; the first
// match wins.
TParam* TParams::FindParam(std::string_view name) noexcept {
  for (auto& p : items_)
    if (!p.Name().empty() && EqualsIgnoreCase(p.Name(), name)) return &p;
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) {
  if (TParam* p = FindParam(name)) return *p;
  UsageError("Parameter \"" + std::string(name) + "\" not found");
}

// Builds the list anew from the names in order, carrying over the type and value of each named
// parameter from the old list. A name used twice gets a copy of the same old parameter, and a new
// or empty name gets a fresh TParam.
void TParams::Rebuild(const std::vector<std::string>& names) {
  std::vector<TParam> next;
  next.reserve(names.size());
  for (const auto& name : names) {
    TParam* old = name.empty() ? nullptr : FindParam(name);
    next.push_back(old ? *old : TParam(name));
  }
  items_ = std::move(next);
}

// ---------------------------------------------------------------------------
// TSQLText

void TSQLText::Clear() {
  text_.clear();
  owner_.SqlChanged();
}

// Each change calls SqlChanged, which closes the result and rebuilds the parameters. Add joins
// lines with a newline, so Add("a") then Add("b") gives "a" and "b" on two lines.
void TSQLText::Add(std::string_view line) {
  if (!text_.empty()) text_ += '\n';
  text_.append(line);
  owner_.SqlChanged();
}

void TSQLText::SetText(std::string_view text) {
  text_.assign(text);
  owner_.SqlChanged();
}

// ---------------------------------------------------------------------------
// TQuery

struct TQueryResult {
  // Owns the libpq result; Rows is taken once from PQntuples.
  TPgResultPtr Result;
  int Rows = 0;
  // The column names in lower case, made at the first look-up by name: a row is read
  // column by column by name, and a result holds many rows.
  std::vector<std::string> LowerNames;
};

// connection_ is held by reference, so the connection must outlive the query.
TQuery::TQuery(TConnection& connection) : connection_(connection), sql_(*this) {}
TQuery::~TQuery() = default;

void TQuery::SqlChanged() {
  Close();
  auto translated = TranslateParameters(sql_.Text());
  translatedSql_ = std::move(translated.Sql);
  params_.Rebuild(translated.ParamNames);
}

void TQuery::Prepare() {
  // Only checks that there is text; nothing is prepared on the server.
  if (sql_.Empty()) UsageError("The query has no SQL text");
}

// Every parameter is turned into its wire form before the statement is sent. The affected-row
// count is kept on both paths. When rows are wanted, a statement without a result set throws after
// it has already run on the server.
void TQuery::Run(bool wantRows) {
  Prepare();
  Close();
  // Read once per run, so a statement sees a single setting for all its parameters.
  const bool emptyAsNull = TConnectionManager::Instance().EmptyStringAsNull();
  const int n = static_cast<int>(params_.Count());
  std::vector<TParam::TWire> wires;
  // Reserved to the final size so that push_back never moves earlier entries, whose string buffers
  // the values array points into.
  wires.reserve(n);
  std::vector<unsigned> types(n);
  std::vector<const char*> values(n);
  std::vector<int> lengths(n), formats(n);
  for (int i = 0; i < n; ++i) {
    wires.push_back(params_[i].Wire(emptyAsNull));
    const auto& w = wires.back();
    types[i] = w.Oid;
    // A null pointer sends SQL NULL; the lengths matter only for binary values.
    values[i] = w.Value ? w.Value->data() : nullptr;
    lengths[i] = w.Value ? static_cast<int>(w.Value->size()) : 0;
    formats[i] = w.Binary ? 1 : 0;
  }
  TPgResultPtr r = Execute(connection_, translatedSql_, n, types.data(), values.data(), lengths.data(),
                           formats.data());
  const char* count = PQcmdTuples(r.get());
  // Empty text, as for statements that report no count, gives 0.
  rowsAffected_ = count && *count ? std::stoll(count) : 0;
  if (wantRows) {
    if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) UsageError("The statement returned no result set");
    auto result = std::make_unique<TQueryResult>();
    result->Rows = PQntuples(r.get());
    result->Result = std::move(r);
    result_ = std::move(result);
    // The cursor starts on the first row; with no rows Eof is true at once.
    row_ = 0;
  }
}

void TQuery::Open() { Run(true); }

void TQuery::Open(std::string_view sql) {
  sql_.SetText(sql);
  Open();
}

std::int64_t TQuery::ExecSQL() {
  Run(false);
  return rowsAffected_;
}

std::int64_t TQuery::ExecSQL(std::string_view sql) {
  sql_.SetText(sql);
  return ExecSQL();
}

void TQuery::Close() noexcept {
  result_.reset();
  row_ = 0;
}

bool TQuery::Active() const noexcept { return result_ != nullptr; }

// True when closed, with no rows, or once Next has moved past the last row; Next stops there.
bool TQuery::Eof() const noexcept { return !result_ || row_ >= static_cast<std::size_t>(result_->Rows); }

void TQuery::Next() {
  if (!Eof()) ++row_;
}

std::size_t TQuery::RecordCount() const noexcept { return result_ ? static_cast<std::size_t>(result_->Rows) : 0; }

int TQuery::FieldCount() const noexcept { return result_ ? PQnfields(result_->Result.get()) : 0; }

TField TQuery::Fields(int index) const {
  if (!result_) UsageError("The query is not open");
  if (index < 0 || index >= FieldCount()) UsageError("Field index " + std::to_string(index) + " is out of range");
  return TField(*this, index);
}

// Column names are lowered once per result and cached, then compared ignoring case; when names
// repeat, the first column wins.
std::optional<TField> TQuery::FindField(std::string_view name) const {
  if (!result_) UsageError("The query is not open");
  auto& names = result_->LowerNames;
  const int n = FieldCount();
  if (names.empty()) {
    names.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) names.push_back(base::LowerAscii(PQfname(result_->Result.get(), i)));
  }
  for (int i = 0; i < n; ++i)
    if (EqualsIgnoreCase(names[static_cast<std::size_t>(i)], name)) return TField(*this, i);
  return std::nullopt;
}

TField TQuery::FieldByName(std::string_view name) const {
  if (auto f = FindField(name)) return *f;
  UsageError("Field \"" + std::string(name) + "\" not found");
}

// ---------------------------------------------------------------------------
// TField

std::string TField::FieldName() const { return PQfname(query_->result_->Result.get(), column_); }

std::uint32_t TField::TypeOid() const { return PQftype(query_->result_->Result.get(), column_); }

TFieldType TField::DataType() const { return TypeOfOid(TypeOid()); }

// Every reader goes through here. It needs an open query on a current row, answers nullptr for SQL
// NULL and otherwise the server's text, with its length when asked.
const char* TField::Raw(int* length) const {
  if (!query_->result_) UsageError("The query is not open");
  if (query_->Eof()) UsageError("No current row");
  PGresult* r = query_->result_->Result.get();
  const int row = static_cast<int>(query_->row_);
  if (PQgetisnull(r, row, column_)) return nullptr;
  if (length) *length = PQgetlength(r, row, column_);
  return PQgetvalue(r, row, column_);
}

bool TField::IsNull() const { return Raw(nullptr) == nullptr; }

std::string TField::AsString() const {
  // bytea arrives as hex text, so it is decoded first and the bytes returned as characters; NULL
  // gives an empty string.
  if (TypeOid() == kOidBytea) {
    const auto bytes = AsBytes();
    return std::string(bytes.begin(), bytes.end());
  }
  int len = 0;
  const char* v = Raw(&len);
  return v ? std::string(v, len) : std::string();
}

bool TField::AsBoolean() const {
  int len = 0;
  const char* v = Raw(&len);
  // NULL reads as false. Other text falls back to integer reading, so "2" is true and "abc"
  // throws.
  if (!v) return false;
  const std::string_view s(v, len);
  if (s == "t" || EqualsIgnoreCase(s, "true")) return true;
  if (s == "f" || EqualsIgnoreCase(s, "false")) return false;
  return AsLargeInt() != 0;
}

std::int64_t TField::AsLargeInt() const {
  int len = 0;
  const char* v = Raw(&len);
  // NULL reads 0, and a boolean column reads 1 or 0. Text that is not a whole integer is tried as
  // a double and truncated toward zero when it is finite and below 9.2e18 in size, so numeric
  // "12.7" gives 12 and "-12.7" gives -12.
  if (!v) return 0;
  if (TypeOid() == kOidBool) return v[0] == 't' ? 1 : 0;
  std::int64_t out = 0;
  const auto r = std::from_chars(v, v + len, out);
  if (r.ec == std::errc() && r.ptr == v + len) return out;
  double d = 0;
  const auto rd = std::from_chars(v, v + len, d);
  if (rd.ec == std::errc() && rd.ptr == v + len && std::isfinite(d) && std::fabs(d) < 9.2e18)
    return static_cast<std::int64_t>(std::trunc(d));
  UsageError("Field \"" + FieldName() + "\" cannot be read as an integer");
}

std::int32_t TField::AsInteger() const {
  // The range is checked after the 64-bit read, so a bigint of 3000000000 throws instead of
  // wrapping.
  const std::int64_t v = AsLargeInt();
  if (v < INT32_MIN || v > INT32_MAX) UsageError("Field \"" + FieldName() + "\" is out of the integer range");
  return static_cast<std::int32_t>(v);
}

double TField::AsFloat() const {
  int len = 0;
  const char* v = Raw(&len);
  // NULL reads 0; the special spellings are the ones FormatDouble writes.
  if (!v) return 0;
  const std::string_view s(v, len);
  if (s == "NaN") return NAN;
  if (s == "Infinity") return INFINITY;
  if (s == "-Infinity") return -INFINITY;
  double out = 0;
  const auto r = std::from_chars(v, v + len, out);
  if (r.ec != std::errc() || r.ptr != v + len)
    UsageError("Field \"" + FieldName() + "\" cannot be read as a number");
  return out;
}

TGUID TField::AsGuid() const {
  int len = 0;
  const char* v = Raw(&len);
  // NULL gives a default TGUID.
  if (!v) return {};
  if (auto g = TGUID::TryParseAny(std::string_view(v, len))) return *g;
  UsageError("Field \"" + FieldName() + "\" cannot be read as a GUID");
}

TTimePoint TField::AsDateTime() const {
  int len = 0;
  const char* v = Raw(&len);
  // NULL gives a default time point; the column type picks time-only parsing for time columns.
  if (!v) return {};
  return ParseDateTime(std::string_view(v, len), DataType());
}

TBytes TField::AsBytes() const {
  int len = 0;
  const char* v = Raw(&len);
  if (!v) return {};
  const std::string_view s(v, len);
  // Only bytea in hex output form is decoded, so \x0a1b gives the bytes 0x0a and 0x1b. Other
  // columns give their text bytes unchanged.
  if (TypeOid() == kOidBytea && s.size() >= 2 && s[0] == '\\' && s[1] == 'x') {
    TBytes out;
    out.reserve((s.size() - 2) / 2);
    for (std::size_t i = 2; i + 1 < s.size(); i += 2) {
      const int hi = base::HexDigitValue(s[i]), lo = base::HexDigitValue(s[i + 1]);
      if (hi < 0 || lo < 0) UsageError("Field \"" + FieldName() + "\" holds malformed bytes");
      out.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
    }
    return out;
  }
  return TBytes(s.begin(), s.end());
}

std::vector<TGUID> TField::AsGuidArray() const {
  int len = 0;
  const char* v = Raw(&len);
  std::vector<TGUID> out;
  if (!v) return out;
  for (auto& item : ParseArray(std::string_view(v, len))) {
    // A NULL element becomes a default TGUID, so element positions are kept.
    if (!item) {
      out.emplace_back();
      continue;
    }
    auto g = TGUID::TryParseAny(*item);
    if (!g) UsageError("Field \"" + FieldName() + "\" cannot be read as GUIDs");
    out.push_back(*g);
  }
  return out;
}

TValue TField::Value() const {
  if (IsNull()) return std::monostate{};
  // The conversion follows the column's type; String, Time and Unknown columns come back as text.
  switch (DataType()) {
    case TFieldType::Boolean: return AsBoolean();
    case TFieldType::Integer: return AsInteger();
    case TFieldType::LargeInt: return AsLargeInt();
    case TFieldType::Float: return AsFloat();
    case TFieldType::Guid: return AsGuid();
    case TFieldType::DateTime:
    case TFieldType::TimeStamp:
    case TFieldType::Date: return AsDateTime();
    case TFieldType::Blob: return AsBytes();
    case TFieldType::GuidArray: return AsGuidArray();
    case TFieldType::StringArray: return AsStringArray();
    case TFieldType::String:
    case TFieldType::Time:
    case TFieldType::Unknown: break;
  }
  return AsString();
}

std::vector<std::string> TField::AsStringArray() const {
  int len = 0;
  const char* v = Raw(&len);
  std::vector<std::string> out;
  if (!v) return out;
  // NULL elements become empty strings, so they cannot be told apart from empty texts.
  for (auto& item : ParseArray(std::string_view(v, len))) out.push_back(item ? std::move(*item) : std::string());
  return out;
}

}  // namespace dossiva::platform::db
