#pragma once
// Login tokens: JSON Web Tokens signed with HMAC (HS512 for the server's own tokens).
// A token carries the registered time claims and string-valued custom claims: the
// logged user's name, roles and id and, for users imported from a video-management
// server, that server's id and the end of the user's authentication there.
//
// Verification is done here, not by the token library: the signature with the
// configured key and algorithm (any other algorithm, "none" included, is refused),
// then "exp", "nbf" and "iat", each with a tolerance. The three time claims must be
// present.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/core/DateTimeUtils.h"
#include "base/Guid.h"
#include "base/SafeString.h"
#include "base/Settings.h"

namespace dossiva::server::auth {

namespace jwt_claims {
inline constexpr std::string_view kUsername = "username";
inline constexpr std::string_view kRoles = "roles";
inline constexpr std::string_view kUserId = "user_id";
inline constexpr std::string_view kVMSServerId = "vms_server_id";
inline constexpr std::string_view kVMSUserAuthExpirationDate = "vms_user_auth_expiration_date";
}  // namespace jwt_claims

inline constexpr std::string_view kTokenIssuer = "Sentrova Dossiva Server API";
inline constexpr std::string_view kTokenAlgorithm = "HS512";
inline constexpr int kTokenLeewaySeconds = 300;
inline constexpr std::chrono::minutes kTokenLifetime{1440};
// "nbf" and "iat" are set this far before the login, so that clocks running behind
// the server's still accept a fresh token.
inline constexpr std::chrono::hours kTokenBackdating{1};

// The key that signs and checks login tokens: `token_signing_key` of the settings file;
// absent or empty, the built-in key.
dossiva::base::TSafeString TokenSigningKey(
    const dossiva::base::TSettingsFile& settings = dossiva::base::ProgramSettings());

struct TJWTRegisteredClaims {
  std::string Issuer;                           // "iss"; empty: not written
  std::optional<core::TDateTimeValue> ExpirationTime; // "exp"
  std::optional<core::TDateTimeValue> NotBefore;      // "nbf"
  std::optional<core::TDateTimeValue> IssuedAt;       // "iat"
};

class TCustomJWT {
 public:
  // hmacAlgorithm: "HS256", "HS384" or "HS512"; anything else, or an empty key, raises
  // std::invalid_argument.
  explicit TCustomJWT(dossiva::base::TSafeString secretKey, int leewaySeconds = kTokenLeewaySeconds,
                      std::string_view hmacAlgorithm = kTokenAlgorithm);

  // ---- building a token
  TJWTRegisteredClaims& Claims() { return claims_; }
  const TJWTRegisteredClaims& Claims() const { return claims_; }
  // Sets (or replaces) a string claim. The registered claim names ("iss", "sub", "aud",
  // "exp", "nbf", "iat", "jti") raise std::invalid_argument.
  void SetCustomClaim(std::string_view name, std::string value);
  // The string claims other than the registered ones, in the order they were set/read.
  const std::vector<std::pair<std::string, std::string>>& CustomClaims() const { return custom_; }
  std::optional<std::string> CustomClaim(std::string_view name) const;

  // The signed token text (header.payload.signature).
  std::string GetToken() const;

  // Verifies the token text at the current time and, when valid, takes over its claims.
  // On failure returns false with a short reason in `error` and leaves the claims as
  // they were.
  bool LoadToken(std::string_view token, std::string& error);
  bool LoadToken(std::string_view token, std::string& error, core::TDateTimeValue now);

  // ---- the logged user, each read from the claims once and then kept
  // "user_id" through TStringUtils::ToGUID (bad or missing text: EError 404 / 1023).
  const base::TGUID& UserId() const;
  const std::string& Username() const;
  // "roles" split at ","; no claim or an empty claim gives no role.
  const std::vector<std::string>& UserRoles() const;
  // "vms_server_id"; the empty GUID when the claim is absent or empty.
  const base::TGUID& VMS_Server_Id() const;
  // "vms_user_auth_expiration_date"; nothing when the claim is absent or empty. Text
  // that does not read raises EError 401 / 1003 "Invalid Token, Authorization Required".
  const std::optional<core::TDateTimeValue>& VMS_User_Auth_Expiration_Date() const;

 private:
  void ResetCachedFields();

  dossiva::base::TSafeString key_;
  int leewaySeconds_;
  std::string algorithm_;
  TJWTRegisteredClaims claims_;
  std::vector<std::pair<std::string, std::string>> custom_;

  mutable std::optional<base::TGUID> FUserId;
  mutable std::optional<std::string> FUsername;
  mutable std::optional<std::vector<std::string>> FUserRoles;
  mutable std::optional<base::TGUID> FVMSServerId;
  mutable std::optional<std::optional<core::TDateTimeValue>> FVMSUserAuthExpirationDate;
};

class TJWTManager {
 public:
  // The token of a request's "Authorization" header, verified with the signing key
  // (TokenSigningKey() unless given), HS512 and a tolerance of 300 seconds:
  //  - empty header: EError 401 / 1003 "Authorization Required";
  //  - the header must begin with "bearer" (any letter case); the rest, trimmed, URL
  //    decoded and trimmed again, is the token; any other header gives an empty token;
  //  - a token that does not verify: EError 401 / 1003 with the reason;
  //  - no "username" claim: EError 401 / 1003 "Invalid Token, Authorization Required".
  static TCustomJWT GetCurrentJWT(std::string_view authHeader);
  static TCustomJWT GetCurrentJWT(std::string_view authHeader, const dossiva::base::TSafeString& signingKey);

  static core::TDateTimeValue GetClaimsExpirationTime(core::TDateTimeValue now = core::TDateTimeUtils::Now());
  static core::TDateTimeValue GetClaimsNotBefore(core::TDateTimeValue now = core::TDateTimeUtils::Now());
  static core::TDateTimeValue GetClaimsIssuedAt(core::TDateTimeValue now = core::TDateTimeUtils::Now());

  // A signed HS512 login token: issuer, expiration, not-before and issued-at from the
  // login time, then "username", "roles" (joined with ",") and the session values in
  // their order.
  static std::string CreateToken(std::string_view username, const std::vector<std::string>& roles,
                                 const std::vector<std::pair<std::string, std::string>>& sessionData,
                                 core::TDateTimeValue loginTime, const dossiva::base::TSafeString& signingKey);
  static std::string CreateToken(std::string_view username, const std::vector<std::string>& roles,
                                 const std::vector<std::pair<std::string, std::string>>& sessionData);

  // The one text form of date-time claims: ISO 8601 with milliseconds and the local UTC
  // offset. Reading accepts any ISO 8601 form; the empty text gives nothing; other text
  // raises EConvertError.
  static std::string DateTimeClaimText(core::TDateTimeValue value);
  static std::optional<core::TDateTimeValue> DateTimeClaimValue(std::string_view text);
};

}  // namespace dossiva::server::auth
