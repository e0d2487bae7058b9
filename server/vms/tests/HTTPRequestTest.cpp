/*
 * Tests THTTPRequest against a TStandInVms or TLoopbackHttpServer on the loopback address. They
 * check the exact Authorization and Accept headers, when the response procedure runs and what it
 * receives, how refused or untrusted servers are reported, and the URL, query and address
 * formatting. The fixture calls UseTestConnectionSettings before each test. The TLS tests call it
 * again with a verify flag and an optional CA file, which changes what the following requests
 * trust.
 */
#include "base/Encoding.h"
#include "server/vms/HTTPRequest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "base/Settings.h"
#include "server/core/Errors.h"
#include "testing/LoopbackHttpServer.h"
#include "testing/TempFolder.h"
#include "testing/TestTls.h"
#include "testing/VmsTestSupport.h"

namespace dossiva::server::vms {
namespace {

using namespace testing;
using platform::http::EHttpError;

// Filled in by the procedure from Recorder. Calls counts the runs, so a test can tell "never ran"
// apart from "ran without JSON".
struct TCall {
  int Status = 0;
  std::string StatusText;
  std::optional<nlohmann::json> Object;
  int Calls = 0;
};

// The lambda captures call by reference, so the TCall must outlive the Get call that uses it.
// Object is only overwritten when a JSON object arrives, so a later non-JSON answer keeps the
// earlier value.
TResponseMethod Recorder(TCall& call) {
  return [&call](const THttpResponse& r, const nlohmann::json* object) {
    ++call.Calls;
    call.Status = r.StatusCode;
    call.StatusText = r.StatusText;
    if (object != nullptr) call.Object = *object;
  };
}

// A second encoder, independent of the one under test, for the expected header. EVP_EncodeBlock
// also writes a terminating NUL, hence the extra byte. For 5 input bytes: 4 * ((5 + 2) / 3) + 1 =
// 9 bytes are reserved, n is 8, and the resize drops the NUL.
std::string OpenSslBase64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

class VmsHTTPRequest : public ::testing::Test {
 protected:
  void SetUp() override { UseTestConnectionSettings(); }
  std::string Url(const TStandInVms& server, const std::string& command, bool ssl = false) {
    // Always the IPv4 loopback. The ssl flag only picks the scheme and must match how the server
    // was started.
    return THTTPRequest::FormatURL(ssl, "127.0.0.1", server.Port(), command);
  }
};

TEST_F(VmsHTTPRequest, OnlineTestAnswersOkAndSendsTheExactBasicHeader) {
  TStandInVms server;
  TCall call;
  // An empty Accept argument means the caller asks for no particular type.
  const auto status = THTTPRequest::Get("admin", "secret", Url(server, "getapiversion"), Recorder(call), "");
  EXPECT_EQ(status, 200);
  ASSERT_EQ(call.Calls, 1);
  ASSERT_TRUE(call.Object);
  EXPECT_EQ((*call.Object)["Response"]["Message"], "OK");

  const auto requests = server.Requests("/interface/getapiversion");
  ASSERT_EQ(requests.size(), 1u);
  // FormatURL appends this query to every command.
  EXPECT_EQ(requests[0].Query, "responseformat=json");
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic YWRtaW46c2VjcmV0");
  // No Accept of the caller's: only the client library's neutral default, if any.
  const auto accept = requests[0].Header("Accept");
  EXPECT_TRUE(!accept || *accept == "*/*") << *accept;
}

TEST_F(VmsHTTPRequest, AnswersOtherThanOkReachTheProcedure) {
  TStandInVms server;
  TStandInBehaviour b;
  b.CommandMessage = "License expired";
  server.SetBehaviour(b);
  TCall call;
  // This overload takes only a password, and the expected header is the same as for "admin" with
  // "secret" in the first test.
  EXPECT_EQ(THTTPRequest::Get("secret", Url(server, "getapiversion"), Recorder(call), "application/json"), 200);
  ASSERT_TRUE(call.Object);
  EXPECT_EQ((*call.Object)["Response"]["Message"], "License expired");
  // The password-only form logs in as "admin"; a given Accept is sent.
  const auto r = server.Requests("/interface/getapiversion").at(0);
  EXPECT_EQ(r.Header("Authorization"), "Basic YWRtaW46c2VjcmV0");
  EXPECT_EQ(r.Header("Accept"), "application/json");
}

TEST_F(VmsHTTPRequest, WrongCredentialsGive401AndStillRunTheProcedure) {
  TStandInVms server;
  TCall call;
  // The status is returned and the procedure still runs; only the missing JSON object marks the
  // failure.
  EXPECT_EQ(THTTPRequest::Get("admin", "wrong", Url(server, "getapiversion"), Recorder(call), ""), 401);
  EXPECT_EQ(call.Calls, 1);
  EXPECT_EQ(call.Status, 401);
  EXPECT_EQ(call.StatusText, "Unauthorized");
  EXPECT_FALSE(call.Object);  // the body is not JSON
  // Credentials go with the first request; nothing is retried.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(VmsHTTPRequest, ListCommandsReturnTheirData) {
  TStandInVms server;
  TCall users, cameras;
  EXPECT_EQ(THTTPRequest::Get("admin", "secret", Url(server, "users/getusers"), Recorder(users), ""), 200);
  EXPECT_EQ(THTTPRequest::Get("admin", "secret", Url(server, "cameras/getcameras"), Recorder(cameras), ""), 200);
  ASSERT_TRUE(users.Object && cameras.Object);
  EXPECT_EQ((*users.Object)["Response"]["Data"]["Users"].size(), 2u);
  EXPECT_EQ((*cameras.Object)["Response"]["Data"]["Cameras"][1]["Name"], "Hall");
}

TEST_F(VmsHTTPRequest, BodiesThatAreNotJsonObjects) {
  TStandInVms server;
  TStandInBehaviour b;
  // A body that is not JSON still reaches the procedure, with a null object.
  b.CommandRawBody = "<html>maintenance</html>";
  server.SetBehaviour(b);
  TCall call;
  EXPECT_EQ(THTTPRequest::Get("admin", "secret", Url(server, "getapiversion"), Recorder(call), ""), 200);
  EXPECT_EQ(call.Calls, 1);
  EXPECT_FALSE(call.Object);

  // Valid JSON that is not an object is a different case: Get throws EHTTPRequestNotAnObject
  // before running the procedure. The changed behaviour is set again before the second request.
  b.CommandRawBody = "[1,2,3]";
  server.SetBehaviour(b);
  TCall array;
  EXPECT_THROW(THTTPRequest::Get("admin", "secret", Url(server, "getapiversion"), Recorder(array), ""),
               EHTTPRequestNotAnObject);
  EXPECT_EQ(array.Calls, 0);
}

TEST_F(VmsHTTPRequest, ExceptionOfTheProcedureReachesTheCaller) {
  TStandInVms server;
  auto throwing = [](const THttpResponse&, const nlohmann::json*) { throw std::runtime_error("bad answer"); };
  // Get does not catch exceptions from the procedure.
  EXPECT_THROW(THTTPRequest::Get("admin", "secret", Url(server, "getapiversion"), throwing, ""), std::runtime_error);
}

TEST_F(VmsHTTPRequest, RefusedConnectionRaisesAndRunsNoProcedure) {
  std::uint16_t port = 0;
  { TStandInVms gone; port = gone.Port(); }
  TCall call;
  try {
    THTTPRequest::Get("admin", "secret", THTTPRequest::FormatURL(false, "127.0.0.1", port, "getapiversion"),
                      Recorder(call), "");
    FAIL() << "no exception";
  } catch (const EHttpError& e) {
    // A refused connection is raised as EHttpError of kind Connect, and no status is returned.
    EXPECT_EQ(e.Kind(), EHttpError::TKind::Connect) << e.what();
  }
  EXPECT_EQ(call.Calls, 0);
}

TEST_F(VmsHTTPRequest, LongCredentialsGiveOneHeaderLine) {
  TStandInVms server;
  TStandInBehaviour b;
  // Over 300 bytes of user name with non-ASCII characters, and a password containing a colon, so
  // the encoded value is far longer than 76 characters. An encoder that wraps lines would insert
  // CR LF into the header.
  b.Username = std::string(300, 'u') + "ção";
  b.Password = std::string(500, 'p') + ":x";
  server.SetBehaviour(b);
  TCall call;
  EXPECT_EQ(THTTPRequest::Get(b.Username, b.Password, Url(server, "getapiversion"), Recorder(call), ""), 200);
  const auto header = server.Requests().at(0).Header("Authorization");
  ASSERT_TRUE(header);
  EXPECT_EQ(*header, "Basic " + OpenSslBase64(b.Username + ":" + b.Password));
  // The header must stay a single line.
  EXPECT_EQ(header->find_first_of("\r\n"), std::string::npos);
}

TEST(VmsHTTPRequestBasic, EmptyPasswordStillSendsUserAndColon) {
  // An empty password, and even an empty user, still give a non-empty encoded value, because the
  // colon between them is always encoded.
  EXPECT_EQ(platform::http::BasicAuthorization("admin", ""), "Basic YWRtaW46");
  EXPECT_EQ(platform::http::BasicAuthorization("", ""), "Basic Og==");
  // Checks the padding of a two-byte input.
  EXPECT_EQ(dossiva::base::Base64Encode("ab"), "YWI=");
}

TEST(VmsHTTPRequestFormat, FormatUrl) {
  EXPECT_EQ(THTTPRequest::FormatURL(false, "cam-srv", 80, "getapiversion"),
            "http://cam-srv:80/interface/getapiversion?responseformat=json");
  // The ssl flag selects https. The command goes under /interface/, and the query is added after
  // it.
  EXPECT_EQ(THTTPRequest::FormatURL(true, "10.0.0.5", 8443, "users/getusers"),
            "https://10.0.0.5:8443/interface/users/getusers?responseformat=json");
  // A bracketed IPv6 host is kept as given. Inside the command, a space becomes %20 and "?"
  // becomes %3F, so the command cannot start the query itself.
  EXPECT_EQ(THTTPRequest::FormatURL(true, "[::1]", 443, "a b?c"),
            "https://[::1]:443/interface/a%20b%3Fc?responseformat=json");
}

TEST(VmsHTTPRequestFormat, ServerAddressCheck) {
  struct TCase {
    const char* Address;
    bool Valid;
  };
  // The colon, slash, at, question mark, hash and space cases all fail the letter, digit and
  // hyphen rule. "::1" without brackets fails for the same reason.
  const TCase cases[] = {
      {"cam-srv", true},          {"vms.example.com", true}, {"192.168.0.10", true}, {"[::1]", true},
      {"[fe80::1:2]", true},      {"", false},               {"300.1.1.1", false},   {"::1", false},
      {"[not-ip]", false},        {"host/path", false},      {"a b", false},         {"host:80", false},
      {"user@host", false},       {"-host", false},          {"host..name", false},  {"https://host", false},
      {"host?x=1", false},        {"host#frag", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidServerAddress(c.Address), c.Valid) << c.Address;

  try {
    // FormatURL validates the host, so a string that would change the URL's authority raises
    // instead of being formatted.
    THTTPRequest::FormatURL(false, "evil.host/@x", 80, "getapiversion");
    FAIL() << "no exception";
  } catch (const core::EErrorUnableSaveData& e) {
    ASSERT_EQ(e.Response().Data.size(), 1u);
    EXPECT_EQ(e.Response().Data[0].AppErrorCode, 1002);
    // "ip" is the default reference that CheckServerAddress puts on the error item.
    EXPECT_EQ(e.Response().Data[0].Reference, "ip");
  }
}

// Described types, so that MakeQueryParams can walk their fields by reflection.
enum class TQueryKind { Alpha, Beta };
BOOST_DESCRIBE_ENUM(TQueryKind, Alpha, Beta)

struct TQueryBase {
  std::string Inherited = "base";
};
BOOST_DESCRIBE_STRUCT(TQueryBase, (), (Inherited))

struct TQuery : TQueryBase {
  std::string Name;
  int Count = 0;
  bool Active = true;
  TQueryKind Kind = TQueryKind::Beta;
  std::optional<std::string> Note;
};
// TQueryBase is listed as a base. The expectations below show its fields coming after the fields
// of TQuery.
BOOST_DESCRIBE_STRUCT(TQuery, (TQueryBase), (Name, Count, Active, Kind, Note))

TEST(VmsHTTPRequestFormat, MakeQueryParams) {
  TQuery q;
  // An empty string or an empty optional is left out, but Count=0 is not. Booleans are written
  // "True" or "False", and enums by their names.
  EXPECT_EQ(THTTPRequest::MakeQueryParams(q), "Count=0&Active=True&Kind=Beta&Inherited=base");
  q.Name = "a&b=c d";
  q.Note = "n";
  q.Inherited.clear();
  // Values are percent-encoded. In "a&b=c d", "&", "=" and " " become %26, %3D and %20, so a value
  // cannot add parameters of its own.
  EXPECT_EQ(THTTPRequest::MakeQueryParams(q), "Name=a%26b%3Dc%20d&Count=0&Active=True&Kind=Beta&Note=n");
  TQueryBase empty;
  empty.Inherited.clear();
  // With every field left out, the result is an empty string with no separator.
  EXPECT_EQ(THTTPRequest::MakeQueryParams(empty), "");
}

// ---- TLS ----

TEST_F(VmsHTTPRequest, SelfSignedServerIsRefusedUnlessTrustedOrVerificationIsOff) {
  const auto& cert = TestCertificate();
  TStandInVms server(cert.Cert, cert.Key);
  const std::string url = Url(server, "getapiversion", /*ssl=*/true);
  TCall call;

  // With verification on and no CA file, the self-signed certificate is refused as a Tls error
  // before any answer is read.
  UseTestConnectionSettings(/*verify=*/true);
  try {
    THTTPRequest::Get("admin", "secret", url, Recorder(call), "");
    FAIL() << "an untrusted certificate was accepted";
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.Kind(), EHttpError::TKind::Tls) << e.what();
  }
  EXPECT_EQ(call.Calls, 0);

  // Trusting the certificate file itself as the CA lets the same server through.
  UseTestConnectionSettings(/*verify=*/true, cert.Cert.string());
  EXPECT_EQ(THTTPRequest::Get("admin", "secret", url, Recorder(call), ""), 200);

  UseTestConnectionSettings(/*verify=*/false);
  EXPECT_EQ(THTTPRequest::Get("admin", "secret", url, Recorder(call), ""), 200);
  // Only the two successful calls ran the procedure; the refused attempt did not.
  EXPECT_EQ(call.Calls, 2);
  ASSERT_TRUE(call.Object);
  EXPECT_EQ((*call.Object)["Response"]["Message"], "OK");
}

// A server the client refuses is named by the cause first (a certificate's fault, a
// refused connection), then in curl's own words; nothing reaches the procedure. The
// certificates come from an authority the client trusts, so each fails only where its
// case says; the good one shows that the authority itself is trusted.
TEST_F(VmsHTTPRequest, EachRefusedServerIsNamedByItsCauseFirst) {
  TTempFolder dir;
  const TTestAuthority authority(dir.Path() / "trusted");
  const TTestAuthority stranger(dir.Path() / "stranger");
  // Not listening on this port gives the Connect case below.
  std::uint16_t downPort = 0;
  { TStandInVms gone; downPort = gone.Port(); }
  const struct {
    const char* Name;
    std::optional<TCertificateFiles> Certificate;  // none: a server that is down
    const char* Cause;                             // empty: the exchange succeeds
    EHttpError::TKind Kind;
    const char* Detail;  // in curl's words, after the cause
  } cases[] = {
      {"good", authority.Issue("good"), "", EHttpError::TKind::Other, ""},
      {"expired", authority.Issue("expired", {.ValidFromHours = -48, .ValidToHours = -24}),
       "Server certificate expired (", EHttpError::TKind::Tls, "certificate has expired"},
      {"not yet valid", authority.Issue("future", {.ValidFromHours = 24, .ValidToHours = 48}),
       "Server certificate not yet valid (", EHttpError::TKind::Tls, "certificate is not yet valid"},
      {"another host", authority.Issue("elsewhere", {.SubjectAltName = "DNS:other.invalid"}),
       "Server certificate for another host than 127.0.0.1 (", EHttpError::TKind::Tls, "IP address mismatch"},
      {"self-signed", authority.SelfSigned("self"), "Server certificate self-signed, not trusted (",
       EHttpError::TKind::Tls, "self-signed certificate"},
      {"unknown issuer", stranger.Issue("stranger"), "Server certificate from an unknown issuer, not trusted (",
       EHttpError::TKind::Tls, "unable to get local issuer certificate"},
      {"down", std::nullopt, "Connection refused by 127.0.0.1 port ", EHttpError::TKind::Connect,
       "Failed to connect to 127.0.0.1"},
  };
  // Only authority's CA is trusted, so stranger's certificates fail as coming from an unknown
  // issuer.
  UseTestConnectionSettings(/*verify=*/true, authority.CaFile().string());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::optional<TStandInVms> server;
    if (c.Certificate) server.emplace(c.Certificate->Cert, c.Certificate->Key);
    // The server that is down is reached over plain HTTP, since it has no certificate. Every other
    // case uses HTTPS.
    const std::string url = THTTPRequest::FormatURL(c.Certificate.has_value(), "127.0.0.1",
                                                    server ? server->Port() : downPort, "getapiversion");
    TCall call;
    if (std::string_view(c.Cause).empty()) {
      EXPECT_EQ(THTTPRequest::Get("admin", "secret", url, Recorder(call), ""), 200);
      continue;
    }
    try {
      THTTPRequest::Get("admin", "secret", url, Recorder(call), "");
      ADD_FAILURE() << "the server was not refused";
    } catch (const EHttpError& e) {
      const std::string text = e.what();
      EXPECT_EQ(e.Kind(), c.Kind) << text;
      EXPECT_TRUE(text.starts_with(c.Cause)) << text;
      // The search for curl's text starts after the cause prefix, so the detail must come after
      // it.
      EXPECT_NE(text.find(c.Detail, std::string_view(c.Cause).size()), std::string::npos) << text;
    }
    EXPECT_EQ(call.Calls, 0);
  }
}

// A server reached by its IPv6 address is checked against that address: a certificate
// that names it is taken, one for another address is refused by its cause.
TEST_F(VmsHTTPRequest, AnIpv6ServerIsCheckedAgainstItsAddress) {
  TTempFolder dir;
  const TTestAuthority authority(dir.Path());
  UseTestConnectionSettings(/*verify=*/true, authority.CaFile().string());
  // The subject alternative name is the IPv6 address ::1, which the URL's "[::1]" has to match.
  const auto named = authority.Issue("named", {.SubjectAltName = "IP:::1"});
  const auto other = authority.Issue("other", {.SubjectAltName = "IP:127.0.0.1"});
  TCall call;
  {
    // The scope destroys the first server before the second one is started.
    TLoopbackHttpServer server("::1", named.Cert, named.Key);
    EXPECT_EQ(THTTPRequest::Get("admin", "secret", THTTPRequest::FormatURL(true, "[::1]", server.Port(), "x"),
                                Recorder(call), ""),
              200);
  }
  TLoopbackHttpServer server("::1", other.Cert, other.Key);
  try {
    THTTPRequest::Get("admin", "secret", THTTPRequest::FormatURL(true, "[::1]", server.Port(), "x"), Recorder(call), "");
    ADD_FAILURE() << "a certificate for another address was accepted";
  } catch (const EHttpError& e) {
    EXPECT_TRUE(std::string_view(e.what()).starts_with("Server certificate for another host than [::1] (")) << e.what();
  }
  // Only the exchange with the matching certificate reached the procedure.
  EXPECT_EQ(call.Calls, 1);
}

TEST(VmsConnectionSettings, ReadFromTheSettingsFile) {
  // With an empty settings file, verification is on and no CA file is used.
  const auto defaults = TVmsConnectionSettings::FromSettings(base::TSettingsFile::Parse(""));
  EXPECT_TRUE(defaults.Tls.VerifyPeer);
  EXPECT_EQ(defaults.Tls.CaFile, "");
  const auto set = TVmsConnectionSettings::FromSettings(
      base::TSettingsFile::Parse("vms_tls_verify = false\nvms_ca_file = /etc/dossiva/vms-ca.pem\n"));
  EXPECT_FALSE(set.Tls.VerifyPeer);
  EXPECT_EQ(set.Tls.CaFile, "/etc/dossiva/vms-ca.pem");
}

}  // namespace
}  // namespace dossiva::server::vms
