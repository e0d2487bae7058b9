#pragma once
// TCommParams: the library's ordered set of named, typed values and its compact
// little-endian binary form, which is what travels between peers and what is
// stored in binary blobs.
//
// Binary form: version byte 1, 32-bit entry count, then per entry: name length
// (1 byte), the name in Windows-1252, the type code (1 byte), the 32-bit data
// length and the data bytes. All integers little-endian, no padding.
//
// Names are found without regard to the letter case of A-Z only (the name index
// hashes with TextHash and compares with TextEqualsAscii). Names are cut to 255
// UTF-16 code units when a parameter is created.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <boost/describe/enum.hpp>

#include "lib/base/UFuncoes.h"

namespace sentrova::base {

// The ordinal is the type code of the binary form.
enum class TCommParamType : std::uint8_t {
  ptInvalid = 0,
  ptInteger = 1,
  ptCardinal = 2,
  ptInt64 = 3,
  ptDouble = 4,
  ptDateTime = 5,
  ptBoolean = 6,
  ptAnsiString = 7,
  ptString = 8,
  ptBytes = 9,
  ptSingle = 10,
};

// No parameter of the asked name exists. Message "Parameter not found".
class EParamNotFound : public std::runtime_error {
 public:
  EParamNotFound() : std::runtime_error("Parameter not found") {}
};

// The parameter exists with another kind. Message "Invalid parameter type".
class EInvalidParamType : public std::runtime_error {
 public:
  EInvalidParamType() : std::runtime_error("Invalid parameter type") {}
};

// One named value. The value is fixed once the parameter exists.
class TCommParam {
 public:
  static constexpr std::size_t MaxNameLength = 255;  // UTF-16 code units

  explicit TCommParam(std::string_view name);
  virtual ~TCommParam() = default;
  TCommParam(const TCommParam&) = delete;
  TCommParam& operator=(const TCommParam&) = delete;

  const std::string& Name() const { return name_; }

  virtual TCommParamType GetParamType() const { return TCommParamType::ptInvalid; }
  // Number of data bytes the value takes in the binary form.
  virtual std::uint32_t GetDataSize() const { return 0; }
  // Copies the data bytes to buffer; false (nothing written) when len < GetDataSize().
  virtual bool WriteData(std::uint8_t* buffer, std::size_t len) const { return false; }
  // Sets the value from len bytes; true when accepted.
  virtual bool ReadData(const std::uint8_t* buffer, std::size_t len) { return false; }
  // A new parameter of the same kind, name and value.
  virtual std::unique_ptr<TCommParam> Clone() const = 0;

 private:
  std::string name_;
};

namespace detail {
// Parameters holding a fixed-size little-endian number.
template <class T, TCommParamType Code>
class TCommParamNumber : public TCommParam {
 public:
  using ValueType = T;
  static constexpr TCommParamType Kind = Code;
  explicit TCommParamNumber(std::string_view name, T data = T{}) : TCommParam(name), Data(data) {}
  TCommParamType GetParamType() const override { return Code; }
  std::uint32_t GetDataSize() const override { return sizeof(T); }
  bool WriteData(std::uint8_t* buffer, std::size_t len) const override;
  bool ReadData(const std::uint8_t* buffer, std::size_t len) override;
  std::unique_ptr<TCommParam> Clone() const override {
    return std::make_unique<TCommParamNumber>(Name(), Data);
  }
  T Data;
};
}  // namespace detail

extern template class detail::TCommParamNumber<std::int32_t, TCommParamType::ptInteger>;
extern template class detail::TCommParamNumber<std::uint32_t, TCommParamType::ptCardinal>;
extern template class detail::TCommParamNumber<std::int64_t, TCommParamType::ptInt64>;
extern template class detail::TCommParamNumber<double, TCommParamType::ptDouble>;
extern template class detail::TCommParamNumber<double, TCommParamType::ptDateTime>;
extern template class detail::TCommParamNumber<float, TCommParamType::ptSingle>;

using TCommParamInteger = detail::TCommParamNumber<std::int32_t, TCommParamType::ptInteger>;
using TCommParamCardinal = detail::TCommParamNumber<std::uint32_t, TCommParamType::ptCardinal>;
using TCommParamInt64 = detail::TCommParamNumber<std::int64_t, TCommParamType::ptInt64>;
using TCommParamDouble = detail::TCommParamNumber<double, TCommParamType::ptDouble>;
using TCommParamDateTime = detail::TCommParamNumber<TDateTime, TCommParamType::ptDateTime>;
using TCommParamSingle = detail::TCommParamNumber<float, TCommParamType::ptSingle>;

class TCommParamBoolean : public TCommParam {
 public:
  using ValueType = bool;
  static constexpr TCommParamType Kind = TCommParamType::ptBoolean;
  explicit TCommParamBoolean(std::string_view name, bool data = false) : TCommParam(name), Data(data) {}
  TCommParamType GetParamType() const override { return TCommParamType::ptBoolean; }
  std::uint32_t GetDataSize() const override { return 1; }
  bool WriteData(std::uint8_t* buffer, std::size_t len) const override;
  // True exactly when the first byte is 1 (2..255 read as False).
  bool ReadData(const std::uint8_t* buffer, std::size_t len) override;
  std::unique_ptr<TCommParam> Clone() const override;
  bool Data;
};

// Windows-1252 bytes, written as they are.
class TCommParamAnsiString : public TCommParam {
 public:
  using ValueType = TAnsiString;
  static constexpr TCommParamType Kind = TCommParamType::ptAnsiString;
  explicit TCommParamAnsiString(std::string_view name, TAnsiString data = {})
      : TCommParam(name), Data(std::move(data)) {}
  TCommParamType GetParamType() const override { return TCommParamType::ptAnsiString; }
  std::uint32_t GetDataSize() const override;
  bool WriteData(std::uint8_t* buffer, std::size_t len) const override;
  bool ReadData(const std::uint8_t* buffer, std::size_t len) override;
  std::unique_ptr<TCommParam> Clone() const override;
  TAnsiString Data;
};

// A text; its bytes are UTF-8 (no byte-order mark, no terminator). Invalid UTF-8
// read from bytes is replaced by U+FFFD.
class TCommParamString : public TCommParam {
 public:
  using ValueType = std::string;
  static constexpr TCommParamType Kind = TCommParamType::ptString;
  explicit TCommParamString(std::string_view name, std::string data = {});
  TCommParamType GetParamType() const override { return TCommParamType::ptString; }
  std::uint32_t GetDataSize() const override;
  bool WriteData(std::uint8_t* buffer, std::size_t len) const override;
  bool ReadData(const std::uint8_t* buffer, std::size_t len) override;
  std::unique_ptr<TCommParam> Clone() const override;
  std::string Data;
};

class TCommParamBytes : public TCommParam {
 public:
  using ValueType = TBytes;
  static constexpr TCommParamType Kind = TCommParamType::ptBytes;
  explicit TCommParamBytes(std::string_view name, TBytes data = {})
      : TCommParam(name), Data(std::move(data)) {}
  TCommParamType GetParamType() const override { return TCommParamType::ptBytes; }
  std::uint32_t GetDataSize() const override;
  bool WriteData(std::uint8_t* buffer, std::size_t len) const override;
  bool ReadData(const std::uint8_t* buffer, std::size_t len) override;
  std::unique_ptr<TCommParam> Clone() const override;
  TBytes Data;
};

// Called by AnalyseDiff for each changed value; may rewrite the three texts.
// Returns 0 = write the line with its values, 1 = the name alone, 2 = nothing.
using TCommParamsDiffCallback =
    std::function<int(std::string& param, std::string& oldValue, std::string& newValue)>;

class TCommParams {
 public:
  TCommParams();
  // A new set holding copies of the parameters of params.
  TCommParams(const TCommParams& params);
  // LoadParams(params); DottedParamNames stays as it is.
  TCommParams& operator=(const TCommParams& params);
  TCommParams(TCommParams&&) noexcept;
  TCommParams& operator=(TCommParams&&) noexcept;
  ~TCommParams();

  int GetCount() const { return static_cast<int>(params_.size()); }
  // nullptr when index is outside 0..count-1. The set keeps owning it.
  const TCommParam* GetParam(int index) const;

  void ClearParams();
  // ClearParams, then a copy of every parameter of params in order.
  void LoadParams(const TCommParams& params);

  bool ParamExists(std::string_view name) const;
  TCommParamType ParamType(std::string_view name) const;
  // The parameter of that name (first one when the name occurs twice), or nullptr.
  const TCommParam* FindParam(std::string_view name) const;

  // Appends one parameter. No check for an existing name is made.
  void CreateIntegerParam(std::string_view name, std::int32_t value);
  void CreateCardinalParam(std::string_view name, std::uint32_t value);
  void CreateInt64Param(std::string_view name, std::int64_t value);
  void CreateSingleParam(std::string_view name, float value);
  void CreateDoubleParam(std::string_view name, double value);
  void CreateDateTimeParam(std::string_view name, TDateTime value);
  void CreateBooleanParam(std::string_view name, bool value);
  void CreateAnsiStringParam(std::string_view name, TAnsiString value);
  void CreateStringParam(std::string_view name, std::string value);
  void CreateBytesParam(std::string_view name, TBytes value);

  // The value of the parameter of that name when it is of exactly that kind.
  // Missing: EParamNotFound; another kind: EInvalidParamType; with
  // useDefaultOnException both give defaultValue instead.
  std::int32_t ReadIntegerParam(std::string_view name, bool useDefaultOnException = false,
                                std::int32_t defaultValue = 0) const;
  std::uint32_t ReadCardinalParam(std::string_view name, bool useDefaultOnException = false,
                                  std::uint32_t defaultValue = 0) const;
  std::int64_t ReadInt64Param(std::string_view name, bool useDefaultOnException = false,
                              std::int64_t defaultValue = 0) const;
  float ReadSingleParam(std::string_view name, bool useDefaultOnException = false,
                        float defaultValue = 0) const;
  double ReadDoubleParam(std::string_view name, bool useDefaultOnException = false,
                         double defaultValue = 0) const;
  TDateTime ReadDateTimeParam(std::string_view name, bool useDefaultOnException = false,
                              TDateTime defaultValue = 0) const;
  bool ReadBooleanParam(std::string_view name, bool useDefaultOnException = false,
                        bool defaultValue = false) const;
  TAnsiString ReadAnsiStringParam(std::string_view name, bool useDefaultOnException = false,
                                  std::string_view defaultValue = {}) const;
  std::string ReadStringParam(std::string_view name, bool useDefaultOnException = false,
                              std::string_view defaultValue = {}) const;
  TBytes ReadBytesParam(std::string_view name, bool useDefaultOnException = false,
                        const TBytes& defaultValue = {}) const;

  // The binary form; built once and kept until the set changes.
  TBytes Serialize() const;
  // Replaces the content with the entries decoded from the bytes. True exactly
  // when the declared number of entries was read; otherwise the set is empty.
  // Never raises on malformed input.
  bool Deserialize(const std::uint8_t* data, std::size_t len);
  bool Deserialize(const TBytes& data) { return Deserialize(data.data(), data.size()); }

  // One line per parameter that both sets hold with the same kind and different
  // values, in newSet's name order (newSet's list is sorted by name). True when
  // diff is not empty.
  bool AnalyseDiff(TCommParams& newSet, std::string& diff,
                   const TCommParamsDiffCallback& callback = nullptr);

  // Appends "." to a non-empty prefix when DottedParamNames is set.
  void DottedParamPrefix(std::string& prefix) const;

  bool DottedParamNames = false;

 private:
  void AddParam(std::unique_ptr<TCommParam> param);
  void SortParams();
  void UpdateIndex() const;
  void ClearSerializedCache() const { cache_.clear(); }
  template <class P>
  const P* ReadTyped(std::string_view name, bool useDefault) const;

  std::vector<std::unique_ptr<TCommParam>> params_;
  // Lookups build the index and Serialize the cache, so both change under const.
  mutable std::unordered_map<std::string_view, TCommParam*, TTextHashAscii, TTextEqualAscii> index_;
  mutable bool indexValid_ = true;
  mutable TBytes cache_;
};

// The audit library's event kinds, in their declared order (one byte; the
// serialized forms carry the identifiers).
enum class TAuditEvent : std::uint8_t {
  aeNone,
  aeAdded,
  aeConnected,
  aeDisconnected,
  aeBlocked,
  aeUnblocked,
  aeReset,
  aeModified,
  aeDeleted,
  aeCreated,
  aeActivated,
  aeDeactivated,
  aeStarted,
  aeGrantedRight,
  aeDeniedRight,
  aeViewed,
  aeLogin,
  aeError,
  aeStartControl,
  aeLogout,
  aeEnded,
};
BOOST_DESCRIBE_ENUM(TAuditEvent, aeNone, aeAdded, aeConnected, aeDisconnected, aeBlocked, aeUnblocked,
                    aeReset, aeModified, aeDeleted, aeCreated, aeActivated, aeDeactivated, aeStarted,
                    aeGrantedRight, aeDeniedRight, aeViewed, aeLogin, aeError, aeStartControl, aeLogout,
                    aeEnded)

// The translated caption of an audit event; empty for aeNone.
std::string AuditEventCaption(TAuditEvent event);

class TDiffAnalyserUtils {
 public:
  // Appends "param: old -> new\r\n" (line breaks inside the values become blanks)
  // when showValues and a value is not empty; otherwise "param\r\n".
  static void AddDiffValue(const std::string& param, const std::string& oldValue,
                           const std::string& newValue, std::string& diff, bool showValues);
  // Rewrites two delimited lists as the items added and removed, with the
  // audit captions of aeAdded and aeDeleted.
  static void DiffSubstrings(std::string& oldValue, std::string& newValue, char separator);
};

}  // namespace sentrova::base
