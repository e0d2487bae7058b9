/*
 * Tests for login tokens: building them from a login session, reading them back through the
 * Authorization header, and the checks that loading applies to signature, algorithm, times and
 * claims. Small helpers at the top split a token at its dots and convert between base64url and the
 * library's base64. Tests use them to read the header and payload as JSON or to build altered
 * tokens. Tokens are signed with one fixed test key, except cases that use another key or
 * algorithm and expect refusal. Times are cut to whole seconds so they compare equal after passing
 * through the token's integer seconds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/auth/Authenticator.h"
#include "server/auth/JWT.h"
#include "server/core/Errors.h"
#include "server/core/Utils.h"
#include "server/model/User.h"

using namespace dossiva::server::core;
using namespace dossiva::server::auth;
using dossiva::server::model::kAdminUserId;
using dossiva::base::TGUID;
using dossiva::base::TSafeString;
using namespace std::chrono;

namespace {

// Signing key for creating and loading the tokens of the first four tests.
const TSafeString kKey("test-signing-key-0123456789");

// Splits at every dot and keeps empty pieces: "a.b." gives "a", "b", "". When no dot remains, find
// returns npos and substr takes the rest, so a string without dots gives one part and an empty
// string gives one empty part.
std::vector<std::string> Parts(const std::string& token) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto dot = token.find('.', start);
    parts.push_back(token.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// Maps the URL-safe alphabet back to standard base64 before decoding; padding is not added back
// here.
std::string FromBase64Url(std::string text) {
  std::replace(text.begin(), text.end(), '-', '+');
  std::replace(text.begin(), text.end(), '_', '/');
  return TStringUtils::Base64Decode(text);
}

// Encodes with the library, then drops line breaks and '=' padding and swaps '+' and '/' for '-'
// and '_', giving the unpadded base64url form of a token segment.
std::string ToBase64Url(const std::string& text) {
  std::string out;
  for (char c : TStringUtils::Base64Encode(text)) {
    if (c == '\r' || c == '\n' || c == '=') continue;
    out.push_back(c == '+' ? '-' : c == '/' ? '_' : c);
  }
  return out;
}

// Decoded JSON of the middle segment; at throws when the token has fewer than two parts.
nlohmann::json Payload(const std::string& token) { return nlohmann::json::parse(FromBase64Url(Parts(token).at(1))); }

// Token times hold integer seconds, so a fraction here would make the exact comparisons below
// fail.
TDateTimeValue NowSeconds() { return time_point_cast<seconds>(TDateTimeUtils::Now()); }

const TGUID kAdminId = TGUID::Parse(kAdminUserId);

// A user of the local kind.
TLoginUser UserWithId(const TGUID& id) {
  TLoginUser user;
  user.Id = id;
  return user;
}

}  // namespace

TEST(JWT, AdminLoginTokenCarriesExactlyItsClaims) {
  const TDateTimeValue login = NowSeconds();
  const TLoginSession session = BuildLoginSession("admin", UserWithId(kAdminId));
  const std::string token = CreateLoginToken(session, login, kKey);

  const auto parts = Parts(token);
  ASSERT_EQ(parts.size(), 3u);
  const auto header = nlohmann::json::parse(FromBase64Url(parts[0]));
  EXPECT_EQ(header.at("alg"), "HS512");

  const auto payload = Payload(token);
  const std::int64_t loginSeconds = duration_cast<seconds>(login.time_since_epoch()).count();
  // Compared as a whole object, so an added or missing claim fails as well as a wrong value. With
  // login at L epoch seconds, exp is L + 86400 (1440 minutes) and nbf and iat are both L - 3600,
  // one hour back.
  const nlohmann::json expected = {
      {"iss", "Sentrova Dossiva Server API"},
      {"exp", loginSeconds + 1440 * 60},
      {"nbf", loginSeconds - 3600},
      {"iat", loginSeconds - 3600},
      {"username", "admin"},
      {"roles", "authenticated_user,admin_full_access"},
      {"user_id", "{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39}"},
  };
  EXPECT_EQ(payload, expected);
  // Lifetime counted from the issue time: 86400 + 3600 = 90000 seconds.
  EXPECT_EQ(payload.at("exp").get<std::int64_t>() - payload.at("iat").get<std::int64_t>(), 1440 * 60 + 3600);

  // Reads the token back the way a request would, with the scheme prefix; the roles claim splits
  // at commas, in order.
  const TCustomJWT jwt = TJWTManager::GetCurrentJWT("Bearer " + token, kKey);
  EXPECT_EQ(jwt.UserId(), kAdminId);
  EXPECT_EQ(jwt.Username(), "admin");
  EXPECT_EQ(jwt.UserRoles(), (std::vector<std::string>{"authenticated_user", "admin_full_access"}));
  // A local user has no server id and no authentication end.
  EXPECT_TRUE(jwt.VMS_Server_Id().IsEmpty());
  EXPECT_FALSE(jwt.VMS_User_Auth_Expiration_Date().has_value());
  EXPECT_EQ(jwt.Claims().Issuer, "Sentrova Dossiva Server API");
  // Matches exactly only because login has no fraction of a second.
  EXPECT_EQ(*jwt.Claims().ExpirationTime, login + minutes(1440));
}

TEST(JWT, ImportedUserClaimsKeepServerAndAuthenticationEnd) {
  const TGUID userId = TGUID::Parse("{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");
  const TGUID serverId = TGUID::Parse("{11111111-2222-4333-8444-555555555555}");
  const TDateTimeValue authEnd = TDateTimeUtils::EncodeLocal(2031, 2, 3, 4, 5, 6, 789);

  // An imported user: roles then start with user_imported_vms, and the server id and
  // authentication end are written as claims.
  TLoginUser user{.Id = userId, .ImportedVMS = true, .VMSServerId = serverId, .VMSUserAuthExpirationDate = authEnd};
  const std::string token = CreateLoginToken(BuildLoginSession("Operator 7", user), NowSeconds(), kKey);

  const auto payload = Payload(token);
  EXPECT_EQ(payload.at("roles"), "user_imported_vms,authenticated_user");
  EXPECT_EQ(payload.at("vms_server_id"), "{11111111-2222-4333-8444-555555555555}");
  // The end date travels as ISO 8601 text, not as epoch seconds like exp.
  EXPECT_EQ(payload.at("vms_user_auth_expiration_date"), TDateTimeUtils::ToISO8601(authEnd));
  EXPECT_EQ(payload.at("user_id"), userId.ToString());

  const TCustomJWT jwt = TJWTManager::GetCurrentJWT("Bearer " + token, kKey);
  EXPECT_EQ(jwt.Username(), "Operator 7");
  EXPECT_EQ(jwt.VMS_Server_Id(), serverId);
  EXPECT_EQ(jwt.VMS_User_Auth_Expiration_Date(), std::optional<TDateTimeValue>(authEnd));

  // Not known: the claim is present and empty, and reads back as nothing.
  user.VMSUserAuthExpirationDate.reset();
  const std::string unknownEnd = CreateLoginToken(BuildLoginSession("Operator 7", user), NowSeconds(), kKey);
  EXPECT_EQ(Payload(unknownEnd).at("vms_user_auth_expiration_date"), "");
  EXPECT_FALSE(TJWTManager::GetCurrentJWT("Bearer " + unknownEnd, kKey).VMS_User_Auth_Expiration_Date());

  // A claim in another form (e.g. a regional date format) is refused, not guessed at.
  TCustomJWT odd(kKey);
  odd.Claims().ExpirationTime = NowSeconds() + hours(1);
  odd.Claims().NotBefore = odd.Claims().IssuedAt = NowSeconds();
  odd.SetCustomClaim("username", "x");
  odd.SetCustomClaim("vms_user_auth_expiration_date", "03/02/2031 04:05:06");
  const TCustomJWT loaded = TJWTManager::GetCurrentJWT("Bearer " + odd.GetToken(), kKey);
  try {
    (void)loaded.VMS_User_Auth_Expiration_Date();
    FAIL() << "expected EError";
  } catch (const EError& e) {
    EXPECT_EQ(e.HTTPStatusCode(), 401);
    EXPECT_EQ(e.Message(), "Invalid Token, Authorization Required");
  }
}

TEST(JWT, LoadTokenChecksSignatureAlgorithmAndTimesWithTolerance) {
  const TDateTimeValue now = NowSeconds();
  // Builds a token with valid claims, then lets adjust change one of them before signing;
  // algorithm and key can be swapped for the cases that must fail.
  const auto make = [&](auto adjust, std::string_view algorithm = "HS512", const TSafeString& key = kKey) {
    TCustomJWT jwt(key, 300, algorithm);
    jwt.Claims().Issuer = "Sentrova Dossiva Server API";
    jwt.Claims().ExpirationTime = now + minutes(1440);
    jwt.Claims().NotBefore = now - hours(1);
    jwt.Claims().IssuedAt = now - hours(1);
    jwt.SetCustomClaim("username", "someone");
    adjust(jwt);
    return jwt.GetToken();
  };
  const auto same = [](TCustomJWT&) {};
  const std::string good = make(same);
  const auto goodParts = Parts(good);

  std::string tamperedSignature = good;
  {
    // Changes a character four places into the signature segment, where every bit belongs to
    // signature bytes, so the decoded signature surely differs; the last character may carry
    // unused bits.
    char& c = tamperedSignature[good.rfind('.') + 5];
    c = c == 'A' ? 'B' : 'A';
  }
  nlohmann::json otherPayload = Payload(good);
  otherPayload["username"] = "admin";
  // New payload with another username under the original header and signature; only a signature
  // check over the payload rejects it.
  const std::string tamperedPayload = goodParts[0] + "." + ToBase64Url(otherPayload.dump()) + "." + goodParts[2];
  const std::string noneHeader = ToBase64Url(R"({"alg":"none","typ":"JWT"})");
  // Header naming no algorithm, first with an empty signature, then with the real one; both must
  // be refused.
  const std::string algNone = noneHeader + "." + goodParts[1] + ".";
  const std::string algNoneWithSignature = noneHeader + "." + goodParts[1] + "." + goodParts[2];

  struct Case {
    const char* name;
    std::string token;
    bool accepted;
  };
  // The 299 and 301 second pairs bracket a 300-second leeway on exp, nbf and iat, and a missing
  // exp or iat is refused outright. HS256 under the right key also fails, so the loader does not
  // follow the algorithm the header names.
  const Case cases[] = {
      {"fresh", good, true},
      {"expired beyond tolerance", make([&](TCustomJWT& j) { j.Claims().ExpirationTime = now - seconds(301); }), false},
      {"expired within tolerance", make([&](TCustomJWT& j) { j.Claims().ExpirationTime = now - seconds(299); }), true},
      {"not before beyond tolerance", make([&](TCustomJWT& j) { j.Claims().NotBefore = now + seconds(301); }), false},
      {"not before within tolerance", make([&](TCustomJWT& j) { j.Claims().NotBefore = now + seconds(299); }), true},
      {"issued in the future", make([&](TCustomJWT& j) { j.Claims().IssuedAt = now + seconds(301); }), false},
      {"issued just ahead", make([&](TCustomJWT& j) { j.Claims().IssuedAt = now + seconds(299); }), true},
      {"no expiration", make([&](TCustomJWT& j) { j.Claims().ExpirationTime.reset(); }), false},
      {"no issued-at", make([&](TCustomJWT& j) { j.Claims().IssuedAt.reset(); }), false},
      {"another key", make(same, "HS512", TSafeString("another key")), false},
      {"HS256 with the same key", make(same, "HS256"), false},
      {"tampered signature", tamperedSignature, false},
      {"tampered payload", tamperedPayload, false},
      {"alg none", algNone, false},
      {"alg none keeping the signature", algNoneWithSignature, false},
      {"not a token", "abc.def.ghi", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh loader per case, so claims from an earlier case cannot show up in a later one.
    TCustomJWT jwt(kKey);
    std::string error;
    // Passing now as the reference time keeps results independent of the clock. A refused token
    // must fill error and leave no claims, so Username reads empty.
    EXPECT_EQ(jwt.LoadToken(c.token, error, now), c.accepted) << error;
    EXPECT_EQ(error.empty(), c.accepted) << error;
    if (c.accepted) {
      EXPECT_EQ(jwt.Username(), "someone");
    } else {
      EXPECT_EQ(jwt.Username(), "");
    }
  }
}

TEST(JWT, CurrentTokenFromTheAuthorizationHeader) {
  const std::string token = CreateLoginToken(BuildLoginSession("someone", UserWithId(TGUID::NewGuid())),
                                             NowSeconds(), kKey);
  // Valid signature and times but no username claim.
  TCustomJWT nameless(kKey);
  nameless.Claims().ExpirationTime = NowSeconds() + hours(1);
  nameless.Claims().NotBefore = nameless.Claims().IssuedAt = NowSeconds();
  nameless.SetCustomClaim("roles", "authenticated_user");
  // Login 1440 minutes and 400 seconds ago puts exp 400 seconds in the past, beyond the leeway.
  const std::string expired =
      CreateLoginToken(BuildLoginSession("someone", UserWithId(TGUID::NewGuid())),
                       NowSeconds() - minutes(1440) - seconds(400), kKey);

  struct Case {
    std::string header;
    const char* message;  // nullptr: accepted
  };
  // The scheme word matches without regard to case, and surrounding spaces, plain or written as
  // %20, are dropped. A missing header and a missing or foreign scheme give different messages,
  // but every refusal is a 401 with application code 1003.
  const Case cases[] = {
      {"Bearer " + token, nullptr},
      {"bearer " + token, nullptr},
      {"BEARER   " + token + "  ", nullptr},
      {"Bearer%20" + token + "%20", nullptr},
      {"", "Authorization Required"},
      {token, "Token is empty"},
      {"Basic c29tZW9uZTpzZWNyZXQ=", "Token is empty"},
      {"Bearer ", "Token is empty"},
      {"Bearer " + nameless.GetToken(), "Invalid Token, Authorization Required"},
      {"Bearer " + expired, "Token expired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    try {
      const TCustomJWT jwt = TJWTManager::GetCurrentJWT(c.header, kKey);
      EXPECT_EQ(c.message, nullptr);
      EXPECT_EQ(jwt.Username(), "someone");
    } catch (const EError& e) {
      ASSERT_NE(c.message, nullptr) << e.Message();
      EXPECT_EQ(e.HTTPStatusCode(), 401);
      EXPECT_EQ(e.ApplicationErrorCode(), 1003);
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(JWT, SigningKeyComesFromTheSettingsFile) {
  using dossiva::base::TSettingsFile;
  // The value is taken as it stands after the '=' and spaces, with '#' and '@' kept as part of it.
  EXPECT_EQ(TokenSigningKey(TSettingsFile::Parse("token_signing_key = k#3@x\n")).AsString(), "k#3@x");
  // No setting gives the built-in key, 21 characters long; an empty setting falls back to the same
  // key.
  const std::string builtIn = TokenSigningKey(TSettingsFile::Parse("")).AsString();
  EXPECT_EQ(builtIn.size(), 21u);
  EXPECT_EQ(TokenSigningKey(TSettingsFile::Parse("token_signing_key =\n")).AsString(), builtIn);

  // Tokens signed with one key do not load with another.
  const TSafeString configured = TokenSigningKey(TSettingsFile::Parse("token_signing_key = k#3@x\n"));
  const std::string token =
      CreateLoginToken(BuildLoginSession("someone", UserWithId(TGUID::NewGuid())), NowSeconds(), configured);
  EXPECT_NO_THROW(TJWTManager::GetCurrentJWT("Bearer " + token, configured));
  // The token is refused under the built-in key, so the configured value really signs.
  EXPECT_THROW(TJWTManager::GetCurrentJWT("Bearer " + token, TSafeString(builtIn)), EError);
}
