#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/base/UFuncoesCrypt.h"
#include "lib/net/UHTTPProtocol.h"

using namespace sentrova::net;

namespace {

int Parse(const std::string& text, THTTPMessage& message) {
  return ParseHTTPMessage(text.data(), static_cast<int>(text.size()), &message);
}

struct TReplyCase {
  std::string Head;
  int Length, ResultCode, StatusClass, Version, MessageType;
  bool Success;
  std::string StatusText;
};

TEST(LibNetHTTPMessage, ReplyHeadsParseToTheirStatus) {
  const std::vector<TReplyCase> cases = {
      {"HTTP/1.1 200\r\n\r\n", 16, 200, 2, 2, 2, true, ""},
      {"HTTP/1.1 307 Temporary Redirect\r\n\r\n", 35, -1, 0, 0, 2, false, ""},
      {"HTTP/1.0 404 Not Found\nServer: x\n\nbody", 34, 404, 4, 1, 2, false, "Not Found"},
      {"HTTP/2.0 200 OK\r\n\r\n", 19, -1, 0, 0, 2, false, ""},
      {"Server: x\r\n\r\n", 13, -1, 0, 0, 0, false, ""},
      {"HTTP/1.1 200 OK\r\n\r", -1, -1, 0, 0, 0, false, ""},
      {"HTTP/1.1 200 OK\r\nServer: x\r\n", -1, -1, 0, 0, 0, false, ""},
  };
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
  EXPECT_EQ(ParseHTTPMessage(head.data(), 40, &message), -1);
  EXPECT_TRUE(message.Lines.empty());
  EXPECT_EQ(Parse(head, message), static_cast<int>(head.size()));
  EXPECT_EQ(message.GetHeaderValue(efContentLength), "12");
  EXPECT_EQ(message.GetHeaderValue(gfConnection), "Keep-Alive");
  EXPECT_FALSE(message.IsHeaderPresent(efContentType));
  EXPECT_EQ(message.GetCustomHeaderValue("X-THING"), "a");
  EXPECT_TRUE(message.IsCustomHeaderPresent("x-thing"));
  EXPECT_EQ(message.GetHeaderValue(pfWWWAuthenticate), "Basic realm=\"r\"");
  ASSERT_EQ(message.AuthenticationHeaders.Count(), 2);
  const auto chosen = message.AuthenticationHeaders.Default();
  EXPECT_EQ(chosen.AuthenticationType, atDigest);
  EXPECT_EQ(chosen.AuthenticationChallenge, "realm=\"cams\", nonce=\"n\"");
  message.AuthenticationHeaders.PreferredType = atBasic;
  EXPECT_EQ(message.AuthenticationHeaders.Default().AuthenticationType, atBasic);
  EXPECT_EQ(THTTPAuthenticationHeaders().Default().AuthenticationType, atBasic);
  EXPECT_EQ(ParseHTTPMessage(nullptr, 4, &message), -1);
  EXPECT_EQ(ParseHTTPMessage(head.data(), 4, nullptr), -1);
}

TEST(LibNetHTTPMessage, RequestLines) {
  THTTPMessage message;
  ASSERT_GT(Parse("get /a%20b HTTP/1.1\r\nHost: h\r\nUser-Agent: u\r\n\r\n", message), 0);
  EXPECT_EQ(message.MessageType, 1);
  EXPECT_EQ(message.Method, rmGet);
  EXPECT_EQ(message.URI, "/a b");
  EXPECT_EQ(message.Version, 2);
  EXPECT_EQ(message.GetHeaderValue(qfUserAgent), "u");
  ASSERT_GT(Parse("POST /x HTTP/3\r\n\r\n", message), 0);
  EXPECT_EQ(message.Method, rmUnknown);
  EXPECT_EQ(message.URI, "");
  EXPECT_EQ(HTTPRequestMethodByName("unsubscribe"), rmUnsubscribe);
  EXPECT_EQ(HTTPRequestMethodName(rmUnknown), "");
}

TEST(LibNetHTTPMessage, BodyViewAndRequestRecord) {
  const std::string text = "ol\xC3\xA1";
  EXPECT_EQ(THTTPResponseData(text.data(), 4, true).DataStringAnsi(), text);
  EXPECT_EQ(THTTPResponseData("\xE1", 1, false).DataStringAnsi(), "\xC3\xA1");
  THTTPRequestData request;
  request.SetURL("/a b");
  EXPECT_EQ(request.URL(), "/a%20b");
  request.Clear();
  EXPECT_EQ(request.URL(), "");
}

// A Digest state whose client nonce is known.
class TFixedNonceDigest : public THTTPDigestAuthentication {
 protected:
  std::string MakeClientNonce() override { return "0a1b2c3d4e5f60718293a4b5c6d7e8f9"; }
};

std::string Md5(const std::string& text) {
  std::string hex = sentrova::base::TCrypt::Hash(text, sentrova::base::TCryptHashAlgorithm::chMD5,
                                                 sentrova::base::TCryptTextEncoding::teUTF8);
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

TEST(LibNetHTTPDigest, CredentialsFollowTheChallenge) {
  const std::string ha1 = "9aa33b7ef84fbd379ca68bf2e7f8fbf2";
  const std::string ha2 = "cb32f6494d5a14da53cbd9060c3e8103";
  EXPECT_EQ(Md5("user:cams:pass"), ha1);
  EXPECT_EQ(Md5("GET:/img.jpg"), ha2);
  TFixedNonceDigest digest;
  digest.Username = "user";
  digest.Password = "pass";
  ASSERT_TRUE(digest.SetChallenge("realm=\"cams\", nonce=\"abc123\", qop=\"auth\", opaque=\"xyz\""));
  const std::string cnonce = "0a1b2c3d4e5f60718293a4b5c6d7e8f9";
  const std::string response = Md5(ha1 + ":abc123:00000001:" + cnonce + ":auth:" + ha2);
  EXPECT_EQ(digest.MakeAuthorizationHeader(rmGet, "/img.jpg"),
            "Authorization: Digest username=\"user\", realm=\"cams\", nonce=\"abc123\", uri=\"/img.jpg\", response=\"" +
                response + "\", qop=\"auth\", nc=00000001, cnonce=\"" + cnonce + "\", opaque=\"xyz\"");
  EXPECT_NE(digest.MakeAuthentication(rmGet, "/img.jpg").find("nc=00000002,"), std::string::npos);
  for (int i = 3; i < 10; ++i) digest.MakeAuthentication("GET", "/");
  EXPECT_NE(digest.MakeAuthentication("GET", "/").find("nc=0000000A,"), std::string::npos);

  ASSERT_TRUE(digest.SetChallenge("realm=\"cams\", nonce=\"abc123\""));
  EXPECT_EQ(digest.MakeAuthentication(rmGet, "/img.jpg"),
            "Digest username=\"user\", realm=\"cams\", nonce=\"abc123\", uri=\"/img.jpg\", "
            "response=\"a1aac70e0a8a548ee9744bcae5cae38b\"");
  ASSERT_TRUE(digest.SetChallenge("realm=\"cams\", nonce=\"abc123\", qop=\"auth-int\""));
  EXPECT_EQ(digest.MakeAuthentication(rmGet, "/"), "");
  EXPECT_EQ(digest.NonceCount, 1);
  ASSERT_TRUE(digest.SetChallenge("realm=\"a,b\", nonce=\"n\", qop=\"auth-int, auth\", algorithm=MD5-sess"));
  const std::string sess = digest.MakeAuthentication(rmGet, "/");
  EXPECT_NE(sess.find("realm=\"a,b\""), std::string::npos);
  EXPECT_NE(sess.find("algorithm=MD5-sess"), std::string::npos);
  const std::string sessHa1 = Md5(Md5("user:a,b:pass") + ":n:" + cnonce);
  EXPECT_NE(sess.find(Md5(sessHa1 + ":n:00000001:" + cnonce + ":auth:" + Md5("GET:/"))), std::string::npos);
}

TEST(LibNetHTTPDigest, ChallengesAreCheckedAndCopied) {
  THTTPDigestAuthentication digest;
  for (const char* refused : {"nonce=\"n\"", "realm=\"r\"", "realm=r, nonce=n, algorithm=SHA-256", ""})
    EXPECT_FALSE(digest.SetChallenge(refused)) << refused;
  EXPECT_FALSE(digest.HasChallenge());
  digest.Username = "u\"x";
  digest.Password = "p";
  ASSERT_TRUE(digest.SetChallenge("realm=r, nonce=n"));
  EXPECT_EQ(digest.MakeAuthentication("GET", "/").rfind("Digest username=\"u\\\"x\", realm=\"r\"", 0), 0u);
  THTTPDigestAuthentication copy;
  EXPECT_TRUE(copy.CopyAuthentication(digest));
  EXPECT_EQ(copy.Username, "u\"x");
  EXPECT_EQ(copy.NonceCount, 1);
  digest.Reset();
  EXPECT_FALSE(digest.HasChallenge());
  EXPECT_EQ(digest.NonceCount, 0);
  EXPECT_EQ(digest.Username, "u\"x");
  THTTPDigestAuthentication empty;
  EXPECT_FALSE(empty.CopyAuthentication(digest));
  EXPECT_EQ(empty.Username, "");
  EXPECT_EQ(TDigestAuthentication::ChallengeParameter("a=\"x\"\"y\"; B = 2", "b"), "2");
  EXPECT_EQ(TDigestAuthentication::ChallengeParameter("a=\"x\"\"y\"; B = 2", "a"), "x\"y");
}

}  // namespace
