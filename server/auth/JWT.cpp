/*
 * Builds, signs, verifies and reads the server's HMAC-signed tokens through the C token library.
 * TCustomJWT holds the registered time claims and an ordered list of string custom claims;
 * GetToken serializes them into a payload and signs it, while LoadToken verifies a token, pins its
 * algorithm, checks exp, nbf and iat with leeway and replaces the claims only when every check
 * passes. Accessors such as UserId and UserRoles parse custom claims on first use and cache them
 * until SetCustomClaim or LoadToken clears the caches. TJWTManager creates login tokens and turns
 * an Authorization header into a loaded TCustomJWT or an EError 401.
 */
#include "server/auth/JWT.h"

#include <jwt.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/Convert.h"
#include "base/Encoding.h"
#include "server/core/Errors.h"
#include "server/core/Utils.h"

namespace dossiva::server::auth {

using namespace core;

using base::EConvertError;
using base::TGUID;

namespace {

using dossiva::base::TSafeString;

// The key TokenSigningKey falls back to when the settings give none.
constexpr std::string_view kBuiltInSigningKey = "Qm7#vR2@kT9pLx4#Wn8@z";

// These names cannot be set as custom claims and are skipped when custom claims are read back from
// a token.
constexpr std::array<std::string_view, 7> kRegisteredClaimNames{"iss", "sub", "aud", "exp",
                                                                 "nbf", "iat", "jti"};

bool IsRegisteredClaim(std::string_view name) {
  return std::find(kRegisteredClaimNames.begin(), kRegisteredClaimNames.end(), name) !=
         kRegisteredClaimNames.end();
}

struct JwtDeleter {
  // Frees a token object created by the library, including on an early throw or return.
  void operator()(jwt_t* jwt) const { jwt_free(jwt); }
};
using JwtPtr = std::unique_ptr<jwt_t, JwtDeleter>;

struct CharDeleter {
  // Strings returned by the library are released with free, which this deleter calls.
  void operator()(char* text) const { std::free(text); }
};
using CStringPtr = std::unique_ptr<char, CharDeleter>;

jwt_alg_t AlgorithmOf(std::string_view name) {
  if (name == "HS256") return JWT_ALG_HS256;
  if (name == "HS384") return JWT_ALG_HS384;
  if (name == "HS512") return JWT_ALG_HS512;
  // Only the three HMAC algorithms are accepted; any other name throws, which the constructor uses
  // to fail early.
  throw std::invalid_argument("Unsupported token algorithm: " + std::string(name));
}

// Overwrites a copy of the key once it is no longer needed.
struct PlainKey {
  explicit PlainKey(const TSafeString& key) : text(key.AsString()) {}
  ~PlainKey() { std::fill(text.begin(), text.end(), '\0'); }
  // Copying is forbidden so that the one plain copy is the one wiped by the destructor.
  PlainKey(const PlainKey&) = delete;
  PlainKey& operator=(const PlainKey&) = delete;
  const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(text.data()); }
  // The library takes the key length as int.
  int size() const { return static_cast<int>(text.size()); }
  std::string text;
};

std::int64_t ToSeconds(TDateTimeValue value) {
  // floor rounds toward negative infinity, so half a second before the epoch becomes -1 rather
  // than 0.
  return std::chrono::floor<std::chrono::seconds>(value.time_since_epoch()).count();
}

TDateTimeValue FromSeconds(std::int64_t seconds) {
  return TDateTimeValue(std::chrono::seconds(seconds));
}

// A NumericDate claim: a JSON number of seconds since the epoch.
std::optional<std::int64_t> NumericDate(const nlohmann::json& claims, const char* name, bool& malformed) {
  const auto it = claims.find(name);
  if (it == claims.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  if (it->is_number_float()) {
    const double value = it->get<double>();
    if (std::isfinite(value) && std::fabs(value) < 1e15) return static_cast<std::int64_t>(std::floor(value));
  }
  // The flag is only ever set, never cleared, so one bad claim among several calls sharing it is
  // still caught.
  malformed = true;
  return std::nullopt;
}

}  // namespace

TSafeString TokenSigningKey(const dossiva::base::TSettingsFile& settings) {
  // An empty value counts as absent: an empty key would sign nothing worth checking.
  if (auto v = settings.Get(dossiva::base::settings_keys::kTokenSigningKey); v && !v->empty())
    return TSafeString(*v);
  return TSafeString(kBuiltInSigningKey);
}

// ---- TCustomJWT ---------------------------------------------------------------------------

TCustomJWT::TCustomJWT(TSafeString secretKey, int leewaySeconds, std::string_view hmacAlgorithm)
    : key_(std::move(secretKey)), leewaySeconds_(std::max(0, leewaySeconds)), algorithm_(hmacAlgorithm) {
  // Called only to reject an unknown algorithm name at construction; a negative leeway has already
  // been clamped to 0 above.
  AlgorithmOf(algorithm_);
  if (key_.IsEmpty()) throw std::invalid_argument("The token signing key is empty");
}

void TCustomJWT::SetCustomClaim(std::string_view name, std::string value) {
  // Time and issuer claims are set through Claims(), so a registered name here throws
  // invalid_argument.
  if (IsRegisteredClaim(name))
    throw std::invalid_argument("Not a custom claim: " + std::string(name));
  // The cached accessors read custom claims, so every change clears them.
  ResetCachedFields();
  for (auto& [claim, text] : custom_) {
    // An existing claim keeps its position and takes the new value; a new name is appended, and
    // this order is the payload order in GetToken.
    if (claim == name) {
      text = std::move(value);
      return;
    }
  }
  custom_.emplace_back(std::string(name), std::move(value));
}

std::optional<std::string> TCustomJWT::CustomClaim(std::string_view name) const {
  // Linear search; names are unique because SetCustomClaim replaces and LoadToken reads JSON
  // object members.
  for (const auto& [claim, text] : custom_)
    if (claim == name) return text;
  return std::nullopt;
}

std::string TCustomJWT::GetToken() const {
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  // The payload holds iss, exp, nbf and iat in that order when set, then the custom claims; an
  // empty issuer or an unset time is omitted.
  if (!claims_.Issuer.empty()) payload["iss"] = claims_.Issuer;
  if (claims_.ExpirationTime) payload["exp"] = ToSeconds(*claims_.ExpirationTime);
  if (claims_.NotBefore) payload["nbf"] = ToSeconds(*claims_.NotBefore);
  if (claims_.IssuedAt) payload["iat"] = ToSeconds(*claims_.IssuedAt);
  for (const auto& [claim, text] : custom_) payload[claim] = text;

  jwt_t* raw = nullptr;
  if (jwt_new(&raw) != 0 || raw == nullptr) throw std::runtime_error("Unable to create a token");
  JwtPtr jwt(raw);
  if (jwt_add_grants_json(jwt.get(), payload.dump().c_str()) != 0)
    throw std::runtime_error("Unable to set the token claims");
  // The plain key copy lives until the function ends and is wiped on return or on any throw below.
  const PlainKey key(key_);
  if (jwt_set_alg(jwt.get(), AlgorithmOf(algorithm_), key.data(), key.size()) != 0)
    throw std::runtime_error("Unable to set the token algorithm");
  // A null result means signing failed; otherwise the library's string is copied and then freed by
  // CStringPtr.
  CStringPtr text(jwt_encode_str(jwt.get()));
  if (!text) throw std::runtime_error("Unable to sign the token");
  return std::string(text.get());
}

bool TCustomJWT::LoadToken(std::string_view token, std::string& error) {
  // Checks the times against the current clock.
  return LoadToken(token, error, TDateTimeUtils::Now());
}

bool TCustomJWT::LoadToken(std::string_view token, std::string& error, TDateTimeValue now) {
  // On any failure below the method returns false with a message and leaves the loaded claims and
  // caches as they were.
  error.clear();
  if (token.empty()) {
    error = "Token is empty";
    return false;
  }
  // The token is handed to the library as a C string, where an embedded NUL would cut it short.
  if (token.find('\0') != std::string_view::npos) {
    error = "Invalid token";
    return false;
  }
  // The token library checks the signature against the algorithm named in the token's
  // own header; the algorithm is pinned right after.
  jwt_t* raw = nullptr;
  const std::string text(token);
  int rc = 0;
  {
    // Scoped so that the key copy is wiped right after decoding.
    const PlainKey key(key_);
    rc = jwt_decode(&raw, text.c_str(), key.data(), key.size());
  }
  // Owned even when decoding failed, so whatever the library allocated is freed.
  JwtPtr jwt(raw);
  if (rc != 0 || !jwt) {
    error = "Invalid token: the signature does not verify or the token is malformed";
    return false;
  }
  // A token with a valid HS512 signature is still refused when this object expects HS256.
  if (jwt_get_alg(jwt.get()) != AlgorithmOf(algorithm_)) {
    error = "Invalid token: algorithm not accepted";
    return false;
  }

  CStringPtr grants(jwt_get_grants_json(jwt.get(), nullptr));
  if (!grants) {
    error = "Invalid token: no claims";
    return false;
  }
  // The non-throwing parse gives a discarded value on bad JSON, which the object check below
  // rejects.
  const nlohmann::json payload = nlohmann::json::parse(grants.get(), nullptr, false);
  if (!payload.is_object()) {
    error = "Invalid token: the claims are not an object";
    return false;
  }

  bool malformed = false;
  const auto exp = NumericDate(payload, "exp", malformed);
  const auto nbf = NumericDate(payload, "nbf", malformed);
  const auto iat = NumericDate(payload, "iat", malformed);
  if (malformed) {
    error = "Invalid token: a time claim is not a number";
    return false;
  }
  // All three time claims are required, so a token made without them is refused even with a valid
  // signature.
  if (!exp || !nbf || !iat) {
    error = "Invalid token: the time claims \"exp\", \"nbf\" and \"iat\" are required";
    return false;
  }
  const std::int64_t nowSeconds = ToSeconds(now);
  // With a leeway of 30 s and exp at 1000, now 1030 is accepted and 1031 is refused; nbf and iat
  // below use the same margin.
  if (nowSeconds > *exp + leewaySeconds_) {
    error = "Token expired";
    return false;
  }
  if (nowSeconds < *nbf - leewaySeconds_) {
    error = "Token is not valid yet";
    return false;
  }
  if (*iat > nowSeconds + leewaySeconds_) {
    error = "Token is issued in the future";
    return false;
  }

  TJWTRegisteredClaims claims;
  if (const auto it = payload.find("iss"); it != payload.end() && it->is_string())
    claims.Issuer = it->get<std::string>();
  claims.ExpirationTime = FromSeconds(*exp);
  claims.NotBefore = FromSeconds(*nbf);
  claims.IssuedAt = FromSeconds(*iat);

  std::vector<std::pair<std::string, std::string>> custom;
  for (const auto& [name, value] : payload.items())
    if (!IsRegisteredClaim(name) && value.is_string()) custom.emplace_back(name, value.get<std::string>());

  // The claims are replaced only here, after every check has passed.
  claims_ = std::move(claims);
  custom_ = std::move(custom);
  ResetCachedFields();
  return true;
}

void TCustomJWT::ResetCachedFields() {
  // Each cached accessor has its field here; a new cache must be added so it is cleared when
  // claims change.
  FUserId.reset();
  FUsername.reset();
  FUserRoles.reset();
  FVMSServerId.reset();
  FVMSUserAuthExpirationDate.reset();
}

const TGUID& TCustomJWT::UserId() const {
  // Parsed on the first call and kept, so later calls return the same reference until the claims
  // change.
  if (!FUserId) FUserId = TStringUtils::ToGUID(CustomClaim(jwt_claims::kUserId).value_or(std::string()));
  return *FUserId;
}

const std::string& TCustomJWT::Username() const {
  if (!FUsername) FUsername = CustomClaim(jwt_claims::kUsername).value_or(std::string());
  return *FUsername;
}

const std::vector<std::string>& TCustomJWT::UserRoles() const {
  if (!FUserRoles) {
    const std::string roles = CustomClaim(jwt_claims::kRoles).value_or(std::string());
    // Mirrors the comma join in CreateToken; a role name containing a comma would come back as two
    // roles.
    FUserRoles = TStringUtils::Split(roles, ",");
  }
  return *FUserRoles;
}

const TGUID& TCustomJWT::VMS_Server_Id() const {
  if (!FVMSServerId) {
    const std::string text = CustomClaim(jwt_claims::kVMSServerId).value_or(std::string());
    // A missing or empty claim gives the empty GUID instead of being parsed.
    FVMSServerId = text.empty() ? TGUID::Empty() : TStringUtils::ToGUID(text);
  }
  return *FVMSServerId;
}

const std::optional<TDateTimeValue>& TCustomJWT::VMS_User_Auth_Expiration_Date() const {
  if (!FVMSUserAuthExpirationDate) {
    const std::string text = CustomClaim(jwt_claims::kVMSUserAuthExpirationDate).value_or(std::string());
    try {
      // An empty text gives no date, so the caller's end-date check is skipped.
      FVMSUserAuthExpirationDate = TJWTManager::DateTimeClaimValue(text);
    } catch (const EConvertError&) {
      // The cache stays unset on failure, so every later call parses and throws again.
      throw EError(401, core::TAppErrorCode::InvalidRequest, "Invalid Token, Authorization Required");
    }
  }
  return *FVMSUserAuthExpirationDate;
}

// ---- TJWTManager ----------------------------------------------------------------------------

TCustomJWT TJWTManager::GetCurrentJWT(std::string_view authHeader) {
  return GetCurrentJWT(authHeader, TokenSigningKey());
}

TCustomJWT TJWTManager::GetCurrentJWT(std::string_view authHeader, const TSafeString& signingKey) {
  // Built before the header is examined, so an unusable key or algorithm throws invalid_argument
  // even for an empty header.
  TCustomJWT jwt(signingKey, kTokenLeewaySeconds, kTokenAlgorithm);
  if (authHeader.empty()) throw EError(401, core::TAppErrorCode::InvalidRequest, "Authorization Required");

  constexpr std::string_view kBearer = "bearer";
  std::string token;
  const bool bearer = authHeader.size() >= kBearer.size() &&
                      std::equal(kBearer.begin(), kBearer.end(), authHeader.begin(), [](char a, char b) {
                        // Only the header's letters are lowered, since the prefix is already lower
                        // case; "Bearer" and "BEARER" both match.
                        return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : b);
                      });
  // Without the prefix the token stays empty and LoadToken fails with "Token is empty", giving the
  // same 401.
  if (bearer) {
    token = TStringUtils::Trim(authHeader.substr(kBearer.size()));
    // The token is trimmed, URL decoded, then trimmed again, so spaces added by the decoding are
    // removed too.
    token = TStringUtils::Trim(dossiva::base::UrlDecode(token, true));
  }

  std::string error;
  if (!jwt.LoadToken(token, error)) throw EError(401, core::TAppErrorCode::InvalidRequest, error);
  // A verified token without a user name claim is still refused.
  if (jwt.Username().empty()) throw EError(401, core::TAppErrorCode::InvalidRequest, "Invalid Token, Authorization Required");
  return jwt;
}

TDateTimeValue TJWTManager::GetClaimsExpirationTime(TDateTimeValue now) { return now + kTokenLifetime; }

// Backdating nbf and iat lets the token pass on a checker whose clock is behind by up to the
// backdating plus the leeway.
TDateTimeValue TJWTManager::GetClaimsNotBefore(TDateTimeValue now) { return now - kTokenBackdating; }

TDateTimeValue TJWTManager::GetClaimsIssuedAt(TDateTimeValue now) { return now - kTokenBackdating; }

std::string TJWTManager::CreateToken(std::string_view username, const std::vector<std::string>& roles,
                                     const std::vector<std::pair<std::string, std::string>>& sessionData,
                                     TDateTimeValue loginTime, const TSafeString& signingKey) {
  TCustomJWT jwt(signingKey, kTokenLeewaySeconds, kTokenAlgorithm);
  jwt.Claims().Issuer = std::string(kTokenIssuer);
  // All three times derive from the one login time, so a test can pass a fixed time and get a
  // predictable token.
  jwt.Claims().ExpirationTime = GetClaimsExpirationTime(loginTime);
  jwt.Claims().NotBefore = GetClaimsNotBefore(loginTime);
  jwt.Claims().IssuedAt = GetClaimsIssuedAt(loginTime);
  // The user name and roles are set first; a session claim of the same name would overwrite them,
  // and a registered claim name throws invalid_argument.
  jwt.SetCustomClaim(jwt_claims::kUsername, std::string(username));
  std::string joined;
  // Roles are joined with ',' and no spaces, the form UserRoles splits again.
  for (std::size_t i = 0; i < roles.size(); ++i) {
    if (i > 0) joined += ',';
    joined += roles[i];
  }
  jwt.SetCustomClaim(jwt_claims::kRoles, std::move(joined));
  for (const auto& [name, value] : sessionData) jwt.SetCustomClaim(name, value);
  return jwt.GetToken();
}

std::string TJWTManager::CreateToken(std::string_view username, const std::vector<std::string>& roles,
                                     const std::vector<std::pair<std::string, std::string>>& sessionData) {
  return CreateToken(username, roles, sessionData, TDateTimeUtils::Now(), TokenSigningKey());
}

// The ISO 8601 text that DateTimeClaimValue reads back.
std::string TJWTManager::DateTimeClaimText(TDateTimeValue value) { return TDateTimeUtils::ToISO8601(value); }

std::optional<TDateTimeValue> TJWTManager::DateTimeClaimValue(std::string_view text) {
  // An empty text means no date; other text goes to FromISO8601, whose EConvertError the token's
  // accessor turns into a 401.
  if (text.empty()) return std::nullopt;
  return TDateTimeUtils::FromISO8601(text);
}

}  // namespace dossiva::server::auth
