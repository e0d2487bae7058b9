/*
 * These tests cover HTTP head parsing, header and authentication-header lookup, request and
 * response helpers, and building Digest credentials. Parse results are checked field by field
 * against table rows. The Digest tests pin the client nonce through a subclass, so each expected
 * response can be recomputed with the local Md5 helper from the same pieces the code under test
 * hashes. Several cases check refusals: incomplete heads, null arguments, bad challenges, and
 * values carrying CR or LF.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/base/UFuncoesCrypt.h"
#include "lib/net/UHTTPProtocol.h"

using namespace sentrova::net;

namespace {

// The result is the parser's return value. In these cases it is the byte count of the head up to
// and including the blank line, or -1 when no blank line has arrived yet.
int Parse(const std::string& text, THTTPMessage& message) {
  return ParseHTTPMessage(text.data(), static_cast<int>(text.size()), &message);
}

// One expected parse per row. A Length of -1 marks a head without its blank line, and every field
// then stays at its default.
struct TReplyCase {
  std::string Head;
  int Length, ResultCode, StatusClass, Version, MessageType;
  bool Success;
  std::string StatusText;
};

TEST(LibNetHTTPMessage, ReplyHeadsParseToTheirStatus) {
  // A head that is refused but complete still returns its length, with ResultCode -1 (the 307 and
  // HTTP/2.0 rows). Bare LF endings are accepted, and the body after the blank line is not
  // counted: the 404 row is 23 + 10 + 1 = 34. Version is 1 for HTTP/1.0 and 2 for HTTP/1.1.
  const std::vector<TReplyCase> cases = {
      {"HTTP/1.1 200\r\n\r\n", 16, 200, 2, 2, 2, true, ""},
      {"HTTP/1.1 307 Temporary Redirect\r\n\r\n", 35, -1, 0, 0, 2, false, ""},
      {"HTTP/1.0 404 Not Found\nServer: x\n\nbody", 34, 404, 4, 1, 2, false, "Not Found"},
      {"HTTP/2.0 200 OK\r\n\r\n", 19, -1, 0, 0, 2, false, ""},
      {"Server: x\r\n\r\n", 13, -1, 0, 0, 0, false, ""},
      {"HTTP/1.1 200 OK\r\n\r", -1, -1, 0, 0, 0, false, ""},
      {"HTTP/1.1 200 OK\r\nServer: x\r\n", -1, -1, 0, 0, 0, false, ""},
  };
  // A fresh message per row, so no field can carry over from the previous case.
  for (const auto& c : cases) {
    THTTPMessage message;
    EXPECT_EQ(Parse(c.Head, message), c.Length) << c.Head;
    EXPECT_EQ(message.ResultCode, c.ResultCode) << c.Head;
    EXPECT_EQ(message.StatusClass, c.StatusClass) << c.Head;
    EXPECT_EQ(message.Version, c.Version) << c.Head;
    EXPECT_EQ(message.MessageType, c.MessageType) << c.Head;
    EXPECT_EQ(message.Success, c.Success) << c.Head;
    EXPECT_EQ(message.StatusText, c.StatusText) << c.Head;
  }
}

TEST(LibNetHTTPMessage, AHeadOverTwoReadsAndItsHeaders) {
  const std::string head =
      "HTTP/1.1 401 Unauthorized\r\nContent-Length: 12\r\nX-Thing:  a \r\nx-thing: b\r\nConnection: Keep-Alive\r\n"
      "WWW-Authenticate: Basic realm=\"r\"\r\nWWW-Authenticate: Digest realm=\"cams\", nonce=\"n\"\r\n"
      "WWW-Authenticate: Negotiate\r\n\r\n";
  THTTPMessage message;
  // The first 40 bytes hold no blank line, so the result is -1 and no header lines are stored. A
  // partial read leaves the message as it was.
  EXPECT_EQ(ParseHTTPMessage(head.data(), 40, &message), -1);
  EXPECT_TRUE(message.Lines.empty());
  EXPECT_EQ(Parse(head, message), static_cast<int>(head.size()));
  EXPECT_EQ(message.GetHeaderValue(efContentLength), "12");
  EXPECT_EQ(message.GetHeaderValue(gfConnection), "Keep-Alive");
  EXPECT_FALSE(message.IsHeaderPresent(efContentType));
  // Custom lookup ignores the case of the name and trims the value ("  a " becomes "a"). Of the
  // duplicates, the first one wins.
  EXPECT_EQ(message.GetCustomHeaderValue("X-THING"), "a");
  EXPECT_TRUE(message.IsCustomHeaderPresent("x-thing"));
  // A plain header lookup returns the first WWW-Authenticate line only.
  EXPECT_EQ(message.GetHeaderValue(pfWWWAuthenticate), "Basic realm=\"r\"");
  // Three challenges arrive but only two are kept, because the Negotiate one is not recorded.
  ASSERT_EQ(message.AuthenticationHeaders.Count(), 2);
  // With no preference set, Default picks Digest. Setting PreferredType switches it to Basic, and
  // an empty set reports Basic.
  const auto chosen = message.AuthenticationHeaders.Default();
  EXPECT_EQ(chosen.AuthenticationType, atDigest);
  EXPECT_EQ(chosen.AuthenticationChallenge, "realm=\"cams\", nonce=\"n\"");
  message.AuthenticationHeaders.PreferredType = atBasic;
  EXPECT_EQ(message.AuthenticationHeaders.Default().AuthenticationType, atBasic);
  EXPECT_EQ(THTTPAuthenticationHeaders().Default().AuthenticationType, atBasic);
  // A null buffer or a null message is refused with -1 rather than dereferenced.
  EXPECT_EQ(ParseHTTPMessage(nullptr, 4, &message), -1);
  EXPECT_EQ(ParseHTTPMessage(head.data(), 4, nullptr), -1);
}

TEST(LibNetHTTPMessage, RequestLines) {
  THTTPMessage message;
  // The lowercase method is accepted, and the URI comes back percent-decoded.
  ASSERT_GT(Parse("get /a%20b HTTP/1.1\r\nHost: h\r\nUser-Agent: u\r\n\r\n", message), 0);
  EXPECT_EQ(message.MessageType, 1);
  EXPECT_EQ(message.Method, rmGet);
  EXPECT_EQ(message.URI, "/a b");
  EXPECT_EQ(message.Version, 2);
  EXPECT_EQ(message.GetHeaderValue(qfUserAgent), "u");
  // The head is consumed, but an unsupported version leaves Method unknown and URI empty.
  ASSERT_GT(Parse("POST /x HTTP/3\r\n\r\n", message), 0);
  EXPECT_EQ(message.Method, rmUnknown);
  EXPECT_EQ(message.URI, "");
  // Method lookup by name ignores case.
  EXPECT_EQ(HTTPRequestMethodByName("unsubscribe"), rmUnsubscribe);
  EXPECT_EQ(HTTPRequestMethodName(rmUnknown), "");
}

TEST(LibNetHTTPMessage, BodyViewAndRequestRecord) {
  const std::string text = "ol\xC3\xA1";
  // With the flag true the bytes come back unchanged. With it false they are converted, so one
  // input byte returns as two.
  EXPECT_EQ(THTTPResponseData(text.data(), 4, true).DataStringAnsi(), text);
  EXPECT_EQ(THTTPResponseData("\xE1", 1, false).DataStringAnsi(), "\xC3\xA1");
  THTTPRequestData request;
  // SetURL stores the percent-encoded form, and Clear empties it again.
  request.SetURL("/a b");
  EXPECT_EQ(request.URL(), "/a%20b");
  request.Clear();
  EXPECT_EQ(request.URL(), "");
}

// A Digest state whose client nonce is known.
class TFixedNonceDigest : public THTTPDigestAuthentication {
 public:
  // A fixed client nonce makes each generated response reproducible.
  std::string ClientNonce = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";

 protected:
  std::string MakeClientNonce() override { return ClientNonce; }
};

// Returns lowercase hex, the form Digest responses carry, so it can be compared directly with
// generated headers.
std::string Md5(const std::string& text) {
  std::string hex = sentrova::base::TCrypt::Hash(text, sentrova::base::TCryptHashAlgorithm::chMD5,
                                                 sentrova::base::TCryptTextEncoding::teUTF8);
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

TEST(LibNetHTTPDigest, CredentialsFollowTheChallenge) {
  // The helper is checked against fixed hashes first, so a helper fault shows up apart from any
  // Digest fault.
  const std::string ha1 = "9aa33b7ef84fbd379ca68bf2e7f8fbf2";
  const std::string ha2 = "cb32f6494d5a14da53cbd9060c3e8103";
  EXPECT_EQ(Md5("user:cams:pass"), ha1);
  EXPECT_EQ(Md5("GET:/img.jpg"), ha2);
  TFixedNonceDigest digest;
  digest.Username = "user";
  digest.Password = "pass";
  ASSERT_TRUE(digest.SetChallenge("realm=\"cams\", nonce=\"abc123\", qop=\"auth\", opaque=\"xyz\""));
  const std::string cnonce = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
  // With qop the response is MD5(HA1:nonce:nc:cnonce:qop:HA2), and nc is 00000001 on the first use
  // of a nonce.
  const std::string response = Md5(ha1 + ":abc123:00000001:" + cnonce + ":auth:" + ha2);
  // MakeAuthorizationHeader adds the "Authorization: " prefix to the same value. Field order and
  // quoting are fixed, with nc left unquoted.
  EXPECT_EQ(digest.MakeAuthorizationHeader(rmGet, "/img.jpg"),
            "Authorization: Digest username=\"user\", realm=\"cams\", nonce=\"abc123\", uri=\"/img.jpg\", response=\"" +
                response + "\", qop=\"auth\", nc=00000001, cnonce=\"" + cnonce + "\", opaque=\"xyz\"");
  // Each call advances the nonce count. The tenth call shows it is written as uppercase hex:
  // 0000000A.
  EXPECT_NE(digest.MakeAuthentication(rmGet, "/img.jpg").find("nc=00000002,"), std::string::npos);
  for (int i = 3; i < 10; ++i) digest.MakeAuthentication("GET", "/");
  EXPECT_NE(digest.MakeAuthentication("GET", "/").find("nc=0000000A,"), std::string::npos);

  // Without qop, the response omits qop, nc and cnonce.
  ASSERT_TRUE(digest.SetChallenge("realm=\"cams\", nonce=\"abc123\""));
  EXPECT_EQ(digest.MakeAuthentication(rmGet, "/img.jpg"),
            "Digest username=\"user\", realm=\"cams\", nonce=\"abc123\", uri=\"/img.jpg\", "
            "response=\"a1aac70e0a8a548ee9744bcae5cae38b\"");
  // A challenge offering only auth-int yields an empty string. The count still reads 1, so the new
  // challenge restarted it and this refused call was counted.
  ASSERT_TRUE(digest.SetChallenge("realm=\"cams\", nonce=\"abc123\", qop=\"auth-int\""));
  EXPECT_EQ(digest.MakeAuthentication(rmGet, "/"), "");
  EXPECT_EQ(digest.NonceCount, 1);
  // A comma inside the quoted realm is kept, auth is chosen from the qop list, and MD5-sess
  // derives HA1 as MD5(MD5(user:realm:pass):nonce:cnonce).
  ASSERT_TRUE(digest.SetChallenge("realm=\"a,b\", nonce=\"n\", qop=\"auth-int, auth\", algorithm=MD5-sess"));
  const std::string sess = digest.MakeAuthentication(rmGet, "/");
  EXPECT_NE(sess.find("realm=\"a,b\""), std::string::npos);
  EXPECT_NE(sess.find("algorithm=MD5-sess"), std::string::npos);
  const std::string sessHa1 = Md5(Md5("user:a,b:pass") + ":n:" + cnonce);
  EXPECT_NE(sess.find(Md5(sessHa1 + ":n:00000001:" + cnonce + ":auth:" + Md5("GET:/"))), std::string::npos);
}

TEST(LibNetHTTPDigest, ChallengesAreCheckedAndCopied) {
  THTTPDigestAuthentication digest;
  // Refused, in order: realm missing, nonce missing, an unsupported algorithm, and an empty
  // challenge.
  for (const char* refused : {"nonce=\"n\"", "realm=\"r\"", "realm=r, nonce=n, algorithm=SHA-256", ""})
    EXPECT_FALSE(digest.SetChallenge(refused)) << refused;
  EXPECT_FALSE(digest.HasChallenge());
  digest.Username = "u\"x";
  digest.Password = "p";
  ASSERT_TRUE(digest.SetChallenge("realm=r, nonce=n"));
  // Unquoted realm and nonce are accepted, and a quote in the username is written back escaped as
  // \".
  EXPECT_EQ(digest.MakeAuthentication("GET", "/").rfind("Digest username=\"u\\\"x\", realm=\"r\"", 0), 0u);
  THTTPDigestAuthentication copy;
  // Copying brings the credentials and the nonce count along. Reset then clears the challenge and
  // count but keeps the username.
  EXPECT_TRUE(copy.CopyAuthentication(digest));
  EXPECT_EQ(copy.Username, "u\"x");
  EXPECT_EQ(copy.NonceCount, 1);
  digest.Reset();
  EXPECT_FALSE(digest.HasChallenge());
  EXPECT_EQ(digest.NonceCount, 0);
  EXPECT_EQ(digest.Username, "u\"x");
  THTTPDigestAuthentication empty;
  // Copying from a state without a challenge fails and leaves the target untouched.
  EXPECT_FALSE(empty.CopyAuthentication(digest));
  EXPECT_EQ(empty.Username, "");
  // Parameters may be split by semicolons, may have spaces around '=', and match their names
  // ignoring case. A doubled quote inside a quoted value yields one quote.
  EXPECT_EQ(TDigestAuthentication::ChallengeParameter("a=\"x\"\"y\"; B = 2", "b"), "2");
  EXPECT_EQ(TDigestAuthentication::ChallengeParameter("a=\"x\"\"y\"; B = 2", "a"), "x\"y");
}

// The published examples: RFC 2617 section 3.5 and the MD5 one of RFC 7616
// section 3.9.1 (the RFC's list puts the parameters in another order).
TEST(LibNetHTTPDigest, ThePublishedExamples) {
  struct TExample {
    std::string Challenge, Password, ClientNonce, Response, Opaque;
  };
  const std::vector<TExample> examples = {
      {"realm=\"testrealm@host.com\", qop=\"auth,auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
       "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"",
       "Circle Of Life", "0a4f113b", "6629fae49393a05397450978507c4ef1", "5ccc069c403ebaf9f0171e9517f40e41"},
      {"realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=MD5, "
       "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\"",
       "Circle of Life", "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ", "8ca523f5e9506fed4657c9700eebdbec",
       "FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS"},
  };
  for (const TExample& example : examples) {
    TFixedNonceDigest digest;
    digest.Username = "Mufasa";
    digest.Password = example.Password;
    digest.ClientNonce = example.ClientNonce;
    ASSERT_TRUE(digest.SetChallenge(example.Challenge));
    const std::string credentials = digest.MakeAuthentication("GET", "/dir/index.html");
    // substr(7) drops "Digest " so the credentials parse like a challenge.
    const auto param = [&](const char* name) { return TDigestAuthentication::ChallengeParameter(credentials.substr(7), name); };
    EXPECT_EQ(param("response"), example.Response);
    EXPECT_EQ(param("nc"), "00000001");
    EXPECT_EQ(param("cnonce"), example.ClientNonce);
    EXPECT_EQ(param("opaque"), example.Opaque);
    EXPECT_EQ(param("username"), "Mufasa");
  }
}

// Quoted strings of a challenge carry quoted-pairs; what goes back is quoted the
// same way, and a value holding CR or LF is never written.
TEST(LibNetHTTPDigest, QuotedPairsAndLineBreaks) {
  // A backslash escapes the next character, and commas inside quotes do not split parameters.
  EXPECT_EQ(TDigestAuthentication::ChallengeParameter(R"(realm="Cam \"A\", east", nonce="n")", "realm"), "Cam \"A\", east");
  EXPECT_EQ(TDigestAuthentication::ChallengeParameter(R"(realm="a\\", nonce="n\1")", "realm"), "a\\");
  EXPECT_EQ(TDigestAuthentication::ChallengeParameter(R"(realm="a\\", nonce="n\1")", "nonce"), "n1");
  TFixedNonceDigest digest;
  digest.Username = "u\\s";
  digest.Password = "p";
  ASSERT_TRUE(digest.SetChallenge(R"(realm="Cam \"A\", east", nonce="abc", qop="auth")"));
  const std::string credentials = digest.MakeAuthentication("GET", "/");
  // Backslashes and quotes are re-escaped on output, while the hash uses the unescaped values.
  EXPECT_EQ(credentials.rfind(R"(Digest username="u\\s", realm="Cam \"A\", east", nonce="abc", uri="/", response=")", 0), 0u)
      << credentials;
  const std::string ha1 = Md5("u\\s:Cam \"A\", east:p");
  EXPECT_EQ(TDigestAuthentication::ChallengeParameter(credentials.substr(7), "response"),
            Md5(ha1 + ":abc:00000001:" + digest.ClientNonce + ":auth:" + Md5("GET:/")));

  struct TBroken {
    std::string Username, Challenge, URI;
  };
  const std::string sound = "realm=\"r\", nonce=\"n\", qop=\"auth\", opaque=\"o\", algorithm=\"MD5\"";
  // Each row places CR or LF in exactly one value that is written back: username, realm, nonce,
  // opaque, algorithm, qop or URI. SetChallenge still accepts each of them.
  const std::vector<TBroken> broken = {
      {"user\r\nX-Injected: 1", sound, "/"},
      {"user\n", sound, "/"},
      {"user", "realm=\"r\rX\", nonce=\"n\"", "/"},
      {"user", "realm=\"r\", nonce=\"n\nX\"", "/"},
      {"user", "realm=\"r\", nonce=\"n\", opaque=\"o\r\nX: 1\"", "/"},
      {"user", "realm=\"r\", nonce=\"n\", algorithm=\"MD5\r\nX\"", "/"},
      {"user", "realm=\"r\", nonce=\"n\", qop=\"auth\nX\"", "/"},
      {"user", sound, "/a\r\nX: 1"},
  };
  for (const TBroken& b : broken) {
    SCOPED_TRACE(b.Username + " | " + b.Challenge + " | " + b.URI);
    THTTPDigestAuthentication refusing;
    refusing.Username = b.Username;
    ASSERT_TRUE(refusing.SetChallenge(b.Challenge));
    // Building refuses by throwing, not by returning text, yet the nonce count has still advanced
    // to 1.
    EXPECT_THROW(refusing.MakeAuthentication("GET", b.URI), EDigestHeaderValue);
    EXPECT_EQ(refusing.NonceCount, 1);
  }
}
}  // namespace
