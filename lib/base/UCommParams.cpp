/*
 * Holds a message's named, typed parameters and converts them to and from a flat little-endian
 * byte form. Each TCommParam subclass gives its type code and data size, and copies its value to
 * and from raw bytes. TCommParams owns the parameters in insertion order, keeps a lazily rebuilt
 * name index and a cached serialization, and drops both whenever the list changes. Serialize
 * writes a version byte, a count and one name/type/size/data record per parameter, and Deserialize
 * reads that layout back. AnalyseDiff compares two sets by name and builds audit lines through
 * TDiffAnalyserUtils.
 */
#include "lib/base/UCommParams.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "lib/base/UStringArrays.h"
#include "lib/base/UTraducao.h"
#include "base/Utf.h"

namespace sentrova::base {

// Numbers are copied with memcpy in host byte order, so the wire order matches only on
// little-endian hosts.
static_assert(std::endian::native == std::endian::little,
              "the binary form is little-endian; add byte swapping for this platform");

namespace {

std::string CutName(std::string_view name) {
  // UTF-8 never takes fewer bytes than UTF-16 code units, so short names need no work.
  if (name.size() <= TCommParam::MaxNameLength) return std::string(name);
  // The limit counts UTF-16 code units, so a long byte string is measured after conversion.
  std::u16string units = dossiva::base::Utf8ToUtf16(name);
  // Multi-byte characters can push the byte count over the limit while the unit count still fits;
  // such a name is kept unchanged.
  if (units.size() <= TCommParam::MaxNameLength) return std::string(name);
  std::size_t keep = TCommParam::MaxNameLength;
  // If the last kept unit is a high surrogate, the cut drops it as well, so the name ends up one
  // unit shorter than the limit.
  if (units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF) --keep;  // no half pair
  units.resize(keep);
  return dossiva::base::Utf16ToUtf8(units);
}

// memcpy avoids unaligned access, because the buffer position depends on the preceding name and
// data lengths.
void PutU32(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }
std::uint32_t GetU32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Maps a wire type code to an empty parameter of that type for ReadData to fill.
std::unique_ptr<TCommParam> NewParamOfType(std::uint8_t code, std::string_view name) {
  switch (static_cast<TCommParamType>(code)) {
    case TCommParamType::ptInteger: return std::make_unique<TCommParamInteger>(name);
    case TCommParamType::ptCardinal: return std::make_unique<TCommParamCardinal>(name);
    case TCommParamType::ptInt64: return std::make_unique<TCommParamInt64>(name);
    case TCommParamType::ptDouble: return std::make_unique<TCommParamDouble>(name);
    case TCommParamType::ptDateTime: return std::make_unique<TCommParamDateTime>(name);
    case TCommParamType::ptBoolean: return std::make_unique<TCommParamBoolean>(name);
    case TCommParamType::ptAnsiString: return std::make_unique<TCommParamAnsiString>(name);
    case TCommParamType::ptString: return std::make_unique<TCommParamString>(name);
    case TCommParamType::ptBytes: return std::make_unique<TCommParamBytes>(name);
    case TCommParamType::ptSingle: return std::make_unique<TCommParamSingle>(name);
    // An unknown code gives nullptr, and Deserialize then stops reading.
    default: return nullptr;
  }
}

// Date-times from 0001-01-01 to 9999-12-31 as date-time text; anything else a
// peer may send (NaN, huge values) as a number.
std::string DateText(TDateTime value) {
  if (std::isfinite(value) && value >= -693593.0 && value < 2958466.0) return DateTimeToStr(value);
  return FloatToStr(value);
}

// Singles keep the digits a single holds, so 0.1f reads "0.1".
std::string SingleText(float value) {
  // Seven significant digits with the current decimal separator.
  return FloatToStrGeneral(value, 7, GetFormatSettings().DecimalSeparator);
}

// Both texts of a changed value; false when the values are equal.
bool DiffTexts(const TCommParam& o, const TCommParam& n, std::string& oldText,
               std::string& newText) {
  // The caller has already checked that o and n have the same type, so each static_cast matches
  // the real class.
  switch (o.GetParamType()) {
    case TCommParamType::ptInteger: {
      auto a = static_cast<const TCommParamInteger&>(o).Data;
      auto b = static_cast<const TCommParamInteger&>(n).Data;
      if (a == b) return false;
      oldText = std::to_string(a);
      newText = std::to_string(b);
      return true;
    }
    case TCommParamType::ptCardinal: {
      auto a = static_cast<const TCommParamCardinal&>(o).Data;
      auto b = static_cast<const TCommParamCardinal&>(n).Data;
      if (a == b) return false;
      oldText = std::to_string(a);
      newText = std::to_string(b);
      return true;
    }
    case TCommParamType::ptInt64: {
      auto a = static_cast<const TCommParamInt64&>(o).Data;
      auto b = static_cast<const TCommParamInt64&>(n).Data;
      if (a == b) return false;
      oldText = std::to_string(a);
      newText = std::to_string(b);
      return true;
    }
    case TCommParamType::ptDouble: {
      auto a = static_cast<const TCommParamDouble&>(o).Data;
      auto b = static_cast<const TCommParamDouble&>(n).Data;
      if (a == b) return false;  // a NaN never equals
      oldText = FloatToStr(a);
      newText = FloatToStr(b);
      return true;
    }
    case TCommParamType::ptSingle: {
      auto a = static_cast<const TCommParamSingle&>(o).Data;
      auto b = static_cast<const TCommParamSingle&>(n).Data;
      if (a == b) return false;
      oldText = SingleText(a);
      newText = SingleText(b);
      return true;
    }
    case TCommParamType::ptDateTime: {
      auto a = static_cast<const TCommParamDateTime&>(o).Data;
      auto b = static_cast<const TCommParamDateTime&>(n).Data;
      if (a == b) return false;
      oldText = DateText(a);
      newText = DateText(b);
      return true;
    }
    case TCommParamType::ptBoolean: {
      auto a = static_cast<const TCommParamBoolean&>(o).Data;
      auto b = static_cast<const TCommParamBoolean&>(n).Data;
      if (a == b) return false;
      oldText = BoolToTrueFalseStr(a);
      newText = BoolToTrueFalseStr(b);
      return true;
    }
    case TCommParamType::ptAnsiString: {
      const auto& a = static_cast<const TCommParamAnsiString&>(o).Data;
      const auto& b = static_cast<const TCommParamAnsiString&>(n).Data;
      if (a == b) return false;
      oldText = AnsiToUtf8(a);
      newText = AnsiToUtf8(b);
      return true;
    }
    case TCommParamType::ptString: {
      const auto& a = static_cast<const TCommParamString&>(o).Data;
      const auto& b = static_cast<const TCommParamString&>(n).Data;
      if (a == b) return false;
      oldText = a;
      newText = b;
      return true;
    }
    case TCommParamType::ptBytes: {
      if (static_cast<const TCommParamBytes&>(o).Data == static_cast<const TCommParamBytes&>(n).Data)
        return false;
      // Byte arrays have no readable text. Both texts stay empty, so AddDiffValue writes only the
      // parameter name.
      oldText.clear();
      newText.clear();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Parameters

TCommParam::TCommParam(std::string_view name) : name_(CutName(name)) {}

namespace detail {
template <class T, TCommParamType Code>
bool TCommParamNumber<T, Code>::WriteData(std::uint8_t* buffer, std::size_t len) const {
  // The value is copied as sizeof(T) raw bytes: 4 for Integer, Cardinal and Single, 8 for Int64,
  // Double and DateTime.
  if (len < sizeof(T)) return false;
  std::memcpy(buffer, &Data, sizeof(T));
  return true;
}

template <class T, TCommParamType Code>
bool TCommParamNumber<T, Code>::ReadData(const std::uint8_t* buffer, std::size_t len) {
  if (len < sizeof(T)) return false;  // extra bytes are ignored
  std::memcpy(&Data, buffer, sizeof(T));
  return true;
}

// The member templates are defined only in this file, so every type used elsewhere needs an
// explicit instantiation here. Double and DateTime share the double type but are separate classes
// because their codes differ.
template class TCommParamNumber<std::int32_t, TCommParamType::ptInteger>;
template class TCommParamNumber<std::uint32_t, TCommParamType::ptCardinal>;
template class TCommParamNumber<std::int64_t, TCommParamType::ptInt64>;
template class TCommParamNumber<double, TCommParamType::ptDouble>;
template class TCommParamNumber<double, TCommParamType::ptDateTime>;
template class TCommParamNumber<float, TCommParamType::ptSingle>;
}  // namespace detail

bool TCommParamBoolean::WriteData(std::uint8_t* buffer, std::size_t len) const {
  if (len < 1) return false;
  buffer[0] = Data ? 1 : 0;
  return true;
}

bool TCommParamBoolean::ReadData(const std::uint8_t* buffer, std::size_t len) {
  if (len < 1) return false;
  // Only the byte value 1 reads as true; 0, 2 or 0xFF all read as false.
  Data = buffer[0] == 1;
  return true;
}

std::unique_ptr<TCommParam> TCommParamBoolean::Clone() const {
  return std::make_unique<TCommParamBoolean>(Name(), Data);
}

namespace {
template <class S>
bool WriteRaw(const S& data, std::uint8_t* buffer, std::size_t len) {
  if (len < data.size()) return false;
  // memcpy needs valid pointers even for size zero, and an empty container's data() may be null,
  // so an empty value is skipped.
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  return true;
}
}  // namespace

std::uint32_t TCommParamAnsiString::GetDataSize() const { return static_cast<std::uint32_t>(Data.size()); }
bool TCommParamAnsiString::WriteData(std::uint8_t* buffer, std::size_t len) const {
  return WriteRaw(Data, buffer, len);
}
bool TCommParamAnsiString::ReadData(const std::uint8_t* buffer, std::size_t len) {
  // Every byte given becomes the value, so this never fails; a zero length gives an empty string.
  Data.assign(reinterpret_cast<const char*>(buffer), len);
  return true;
}
std::unique_ptr<TCommParam> TCommParamAnsiString::Clone() const {
  return std::make_unique<TCommParamAnsiString>(Name(), Data);
}

TCommParamString::TCommParamString(std::string_view name, std::string data)
    : TCommParam(name), Data(std::move(data)) {}
std::uint32_t TCommParamString::GetDataSize() const { return static_cast<std::uint32_t>(Data.size()); }
bool TCommParamString::WriteData(std::uint8_t* buffer, std::size_t len) const {
  return WriteRaw(Data, buffer, len);
}
bool TCommParamString::ReadData(const std::uint8_t* buffer, std::size_t len) {
  std::string_view raw(reinterpret_cast<const char*>(buffer), len);
  // Decoding and encoding again replaces invalid sequences, so the value is always
  // valid UTF-8 whatever a peer sent.
  Data = dossiva::base::Utf16ToUtf8(dossiva::base::Utf8ToUtf16(raw));
  return true;
}
std::unique_ptr<TCommParam> TCommParamString::Clone() const {
  return std::make_unique<TCommParamString>(Name(), Data);
}

std::uint32_t TCommParamBytes::GetDataSize() const { return static_cast<std::uint32_t>(Data.size()); }
bool TCommParamBytes::WriteData(std::uint8_t* buffer, std::size_t len) const {
  return WriteRaw(Data, buffer, len);
}
bool TCommParamBytes::ReadData(const std::uint8_t* buffer, std::size_t len) {
  Data.assign(buffer, buffer + len);
  return true;
}
std::unique_ptr<TCommParam> TCommParamBytes::Clone() const {
  return std::make_unique<TCommParamBytes>(Name(), Data);
}

// ---------------------------------------------------------------------------
// TCommParams

TCommParams::TCommParams() = default;
// Copying clones each parameter, so the copy owns its own values.
TCommParams::TCommParams(const TCommParams& params) { LoadParams(params); }
TCommParams& TCommParams::operator=(const TCommParams& params) {
  LoadParams(params);
  return *this;
}
TCommParams::TCommParams(TCommParams&&) noexcept = default;
TCommParams& TCommParams::operator=(TCommParams&&) noexcept = default;
TCommParams::~TCommParams() = default;

const TCommParam* TCommParams::GetParam(int index) const {
  // An out-of-range index gives nullptr instead of throwing.
  if (index < 0 || index >= GetCount()) return nullptr;
  return params_[static_cast<std::size_t>(index)].get();
}

void TCommParams::ClearParams() {
  // index_ holds views of the names owned by params_, so it must be emptied together with them.
  index_.clear();
  params_.clear();
  ClearSerializedCache();
  indexValid_ = false;
}

void TCommParams::LoadParams(const TCommParams& params) {
  // A self-copy would clear the source before cloning it.
  if (&params == this) return;
  ClearParams();
  params_.reserve(params.params_.size());
  for (const auto& p : params.params_) params_.push_back(p->Clone());
}

// Duplicate names are accepted; FindParam then returns the one added first.
void TCommParams::AddParam(std::unique_ptr<TCommParam> param) {
  params_.push_back(std::move(param));
  indexValid_ = false;
  ClearSerializedCache();
}

// The index is rebuilt only on the first lookup after a change, so a run of AddParam calls costs
// nothing extra.
void TCommParams::UpdateIndex() const {
  if (indexValid_) return;
  index_.clear();
  index_.reserve(params_.size());
  // emplace keeps the first parameter of a name that occurs twice.
  for (const auto& p : params_) index_.emplace(std::string_view(p->Name()), p.get());
  indexValid_ = true;
}

const TCommParam* TCommParams::FindParam(std::string_view name) const {
  UpdateIndex();
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : it->second;
}

bool TCommParams::ParamExists(std::string_view name) const { return FindParam(name) != nullptr; }

TCommParamType TCommParams::ParamType(std::string_view name) const {
  const TCommParam* p = FindParam(name);
  return p ? p->GetParamType() : TCommParamType::ptInvalid;
}

void TCommParams::CreateIntegerParam(std::string_view name, std::int32_t value) {
  AddParam(std::make_unique<TCommParamInteger>(name, value));
}
void TCommParams::CreateCardinalParam(std::string_view name, std::uint32_t value) {
  AddParam(std::make_unique<TCommParamCardinal>(name, value));
}
void TCommParams::CreateInt64Param(std::string_view name, std::int64_t value) {
  AddParam(std::make_unique<TCommParamInt64>(name, value));
}
void TCommParams::CreateSingleParam(std::string_view name, float value) {
  AddParam(std::make_unique<TCommParamSingle>(name, value));
}
void TCommParams::CreateDoubleParam(std::string_view name, double value) {
  AddParam(std::make_unique<TCommParamDouble>(name, value));
}
void TCommParams::CreateDateTimeParam(std::string_view name, TDateTime value) {
  AddParam(std::make_unique<TCommParamDateTime>(name, value));
}
void TCommParams::CreateBooleanParam(std::string_view name, bool value) {
  AddParam(std::make_unique<TCommParamBoolean>(name, value));
}
void TCommParams::CreateAnsiStringParam(std::string_view name, TAnsiString value) {
  AddParam(std::make_unique<TCommParamAnsiString>(name, std::move(value)));
}
void TCommParams::CreateStringParam(std::string_view name, std::string value) {
  AddParam(std::make_unique<TCommParamString>(name, std::move(value)));
}
void TCommParams::CreateBytesParam(std::string_view name, TBytes value) {
  AddParam(std::make_unique<TCommParamBytes>(name, std::move(value)));
}

// nullptr means "give the default".
template <class P>
const P* TCommParams::ReadTyped(std::string_view name, bool useDefault) const {
  const TCommParam* p = FindParam(name);
  if (!p) {
    if (useDefault) return nullptr;
    throw EParamNotFound();
  }
  // Types are never converted. An Integer parameter read with ReadInt64Param counts as a type
  // mismatch.
  if (p->GetParamType() != P::Kind) {
    if (useDefault) return nullptr;
    throw EInvalidParamType();
  }
  return static_cast<const P*>(p);
}

std::int32_t TCommParams::ReadIntegerParam(std::string_view name, bool useDefault, std::int32_t def) const {
  auto p = ReadTyped<TCommParamInteger>(name, useDefault);
  return p ? p->Data : def;
}
std::uint32_t TCommParams::ReadCardinalParam(std::string_view name, bool useDefault, std::uint32_t def) const {
  auto p = ReadTyped<TCommParamCardinal>(name, useDefault);
  return p ? p->Data : def;
}
std::int64_t TCommParams::ReadInt64Param(std::string_view name, bool useDefault, std::int64_t def) const {
  auto p = ReadTyped<TCommParamInt64>(name, useDefault);
  return p ? p->Data : def;
}
float TCommParams::ReadSingleParam(std::string_view name, bool useDefault, float def) const {
  auto p = ReadTyped<TCommParamSingle>(name, useDefault);
  return p ? p->Data : def;
}
double TCommParams::ReadDoubleParam(std::string_view name, bool useDefault, double def) const {
  auto p = ReadTyped<TCommParamDouble>(name, useDefault);
  return p ? p->Data : def;
}
TDateTime TCommParams::ReadDateTimeParam(std::string_view name, bool useDefault, TDateTime def) const {
  auto p = ReadTyped<TCommParamDateTime>(name, useDefault);
  return p ? p->Data : def;
}
bool TCommParams::ReadBooleanParam(std::string_view name, bool useDefault, bool def) const {
  auto p = ReadTyped<TCommParamBoolean>(name, useDefault);
  return p ? p->Data : def;
}
TAnsiString TCommParams::ReadAnsiStringParam(std::string_view name, bool useDefault,
                                             std::string_view def) const {
  auto p = ReadTyped<TCommParamAnsiString>(name, useDefault);
  return p ? p->Data : TAnsiString(def);
}
std::string TCommParams::ReadStringParam(std::string_view name, bool useDefault, std::string_view def) const {
  auto p = ReadTyped<TCommParamString>(name, useDefault);
  return p ? p->Data : std::string(def);
}
TBytes TCommParams::ReadBytesParam(std::string_view name, bool useDefault, const TBytes& def) const {
  auto p = ReadTyped<TCommParamBytes>(name, useDefault);
  return p ? p->Data : def;
}

TBytes TCommParams::Serialize() const {
  // A serialized set is at least 5 bytes long, so an empty cache always means not built yet.
  if (!cache_.empty()) return cache_;
  std::vector<TAnsiString> names;
  names.reserve(params_.size());
  // The header is 5 bytes (version and count). Each record takes 6 bytes (name length, type code
  // and data size) plus its name and data. One Integer named "ab" gives 5 + 6 + 2 + 4 = 17 bytes.
  std::size_t size = 5;
  for (const auto& p : params_) {
    TAnsiString n = Utf8ToAnsi(p->Name());
    // The byte limit is applied to the name after conversion to ANSI, so it bounds the one-byte
    // length field.
    if (n.size() > TCommParam::MaxNameLength) n.resize(TCommParam::MaxNameLength);
    size += 6 + n.size() + p->GetDataSize();
    names.push_back(std::move(n));
  }
  TBytes out(size);
  std::uint8_t* w = out.data();
  *w++ = 1;
  PutU32(w, static_cast<std::uint32_t>(params_.size()));
  w += 4;
  for (std::size_t i = 0; i < params_.size(); ++i) {
    const TCommParam& p = *params_[i];
    const TAnsiString& n = names[i];
    *w++ = static_cast<std::uint8_t>(n.size());
    std::memcpy(w, n.data(), n.size());
    w += n.size();
    *w++ = static_cast<std::uint8_t>(p.GetParamType());
    const std::uint32_t d = p.GetDataSize();
    PutU32(w, d);
    w += 4;
    // The buffer was sized from GetDataSize, so exactly d bytes are reserved here.
    p.WriteData(w, d);
    w += d;
  }
  cache_ = out;
  return out;
}

bool TCommParams::Deserialize(const std::uint8_t* data, std::size_t len) {
  // Clearing first resets the index and the cache, so the parameters pushed below need no further
  // invalidation. It also means any failure leaves the set empty.
  ClearParams();
  if (data == nullptr || len < 5) return false;
  if (data[0] != 1) return false;
  const std::uint32_t declared = GetU32(data + 1);
  std::size_t p = 5;
  std::uint32_t read = 0;
  // Reading stops at the first malformed record: a truncated name, a missing type byte, a short
  // size field, data past the end, an unknown type code or a ReadData failure.
  while (p < len) {
    const std::size_t n = data[p];
    // p is below len here, so len - p - 1 cannot wrap; each later bound check is written the same
    // way.
    if (len - p - 1 < n) break;
    std::string name =
        AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(data + p + 1), n));
    p += 1 + n;
    if (p >= len) break;
    const std::uint8_t code = data[p];
    p += 1;
    if (len - p < 4) break;
    const std::uint32_t d = GetU32(data + p);
    if (len - p - 4 < d) break;
    std::unique_ptr<TCommParam> param = NewParamOfType(code, name);
    if (!param) break;
    if (!param->ReadData(data + p + 4, d)) break;
    params_.push_back(std::move(param));
    p += 4 + static_cast<std::size_t>(d);
    ++read;
  }
  // Extra records after the declared count are parsed too. A header that declares 2 records,
  // followed by 3 valid ones, makes read 3 and fails.
  if (read != declared) {
    ClearParams();
    return false;
  }
  return true;
}

void TCommParams::SortParams() {
  // The sort is stable, so among equal names the first-added one stays first, and FindParam keeps
  // returning it.
  std::stable_sort(params_.begin(), params_.end(),
                   [](const std::unique_ptr<TCommParam>& a, const std::unique_ptr<TCommParam>& b) {
                     return TextCompare(a->Name(), b->Name()) < 0;
                   });
  ClearSerializedCache();
  indexValid_ = false;
}

bool TCommParams::AnalyseDiff(TCommParams& newSet, std::string& diff,
                              const TCommParamsDiffCallback& callback) {
  diff.clear();
  // Sorting newSet, which changes the caller's set, makes the diff lines come out in name order.
  newSet.SortParams();
  for (const auto& n : newSet.params_) {
    const TCommParam* o = FindParam(n->Name());
    // Parameters missing from this set, or stored here with another type, are left out of the
    // diff.
    if (!o || o->GetParamType() != n->GetParamType()) continue;
    std::string oldText, newText;
    if (!DiffTexts(*o, *n, oldText, newText)) continue;
    std::string param = o->Name();
    int action = 0;
    if (callback) {
      // A callback result of 2 drops the change, 1 writes the name without values, and any other
      // value writes both texts.
      action = callback(param, oldText, newText);
      if (action == 2) continue;
    }
    // Equal texts, such as the empty texts of changed byte arrays, also produce a line with the
    // name only.
    const bool showValues = action != 1 && oldText != newText;
    TDiffAnalyserUtils::AddDiffValue(param, oldText, newText, diff, showValues);
  }
  return !diff.empty();
}

void TCommParams::DottedParamPrefix(std::string& prefix) const {
  // A prefix of "Server" becomes "Server."; an empty prefix stays empty, so top-level names get no
  // leading dot.
  if (DottedParamNames && !prefix.empty()) prefix += '.';
}

// ---------------------------------------------------------------------------
// Audit texts

std::string AuditEventCaption(TAuditEvent event) {
  struct Caption {
    TAuditEvent Event;
    const char* Key;
  };
  static constexpr Caption kCaptions[] = {
      {TAuditEvent::aeAdded, "IDS_70002"},        {TAuditEvent::aeConnected, "IDS_70003"},
      {TAuditEvent::aeDisconnected, "IDS_70004"}, {TAuditEvent::aeBlocked, "IDS_70005"},
      {TAuditEvent::aeUnblocked, "IDS_70006"},    {TAuditEvent::aeReset, "IDS_70007"},
      {TAuditEvent::aeModified, "IDS_70008"},     {TAuditEvent::aeDeleted, "IDS_70009"},
      {TAuditEvent::aeCreated, "IDS_70010"},      {TAuditEvent::aeActivated, "IDS_70011"},
      {TAuditEvent::aeDeactivated, "IDS_70012"},  {TAuditEvent::aeStarted, "IDS_70013"},
      {TAuditEvent::aeGrantedRight, "IDS_70014"}, {TAuditEvent::aeDeniedRight, "IDS_70015"},
      {TAuditEvent::aeViewed, "IDS_70016"},       {TAuditEvent::aeLogin, "IDS_70017"},
      {TAuditEvent::aeError, "IDS_70054"},        {TAuditEvent::aeStartControl, "IDS_70055"},
      {TAuditEvent::aeLogout, "IDS_70061"},       {TAuditEvent::aeEnded, "IDS_70062"},
  };
  // The captions are looked up linearly, and an event missing from the table gives an empty
  // string.
  for (const auto& c : kCaptions)
    if (c.Event == event) return TranslateText(c.Key);
  return {};
}

void TDiffAnalyserUtils::AddDiffValue(const std::string& param, const std::string& oldValue,
                                      const std::string& newValue, std::string& diff,
                                      bool showValues) {
  // The line reads "param: old -> new". Line breaks inside values are replaced so that each change
  // stays on one line.
  if (showValues && (!oldValue.empty() || !newValue.empty())) {
    diff += param;
    diff += ": ";
    diff += ReplaceLineBreaks(oldValue);
    diff += " -> ";
    diff += ReplaceLineBreaks(newValue);
    diff += "\r\n";
  } else {
    // The name alone is written when values are hidden or both texts are empty.
    diff += param;
    diff += "\r\n";
  }
}

void TDiffAnalyserUtils::DiffSubstrings(std::string& oldValue, std::string& newValue,
                                        char separator) {
  std::string added, removed;
  // When DiffDelimitedLists returns false, both values are left as they were.
  if (!DiffDelimitedLists(oldValue, newValue, added, removed, separator)) return;
  // With both lists set, AddDiffValue later joins the values into "param: <added caption> -> a;
  // <deleted caption> -> b".
  if (!added.empty() && !removed.empty()) {
    oldValue = AuditEventCaption(TAuditEvent::aeAdded) + " -> " + added + "; " +
               AuditEventCaption(TAuditEvent::aeDeleted);
    newValue = removed;
  } else if (!added.empty()) {
    oldValue = AuditEventCaption(TAuditEvent::aeAdded);
    newValue = added;
  } else {
    oldValue = AuditEventCaption(TAuditEvent::aeDeleted);
    newValue = removed;
  }
}

}  // namespace sentrova::base
