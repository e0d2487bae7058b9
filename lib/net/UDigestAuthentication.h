#pragma once
// TDigestAuthentication: the client side of HTTP Digest access authentication
// with MD5 (and MD5-sess) and the quality of protection "auth". It keeps the
// server's challenge and the credentials, counts the requests made under one
// nonce and writes the credentials text of a request.
#include <stdexcept>
#include <string>
#include <string_view>

namespace sentrova::net {

// A value that would be written into the credentials holds CR or LF: written
// as it is, it would open a header line of its own.
class EDigestHeaderValue : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

class TDigestAuthentication {
 public:
  TDigestAuthentication() = default;
  virtual ~TDigestAuthentication() = default;

  // The accepted challenge: the "WWW-Authenticate" value after the scheme word.
  std::string Challenge;
  std::string Username;
  std::string Password;
  // Requests answered under the current challenge: 1 once one is accepted, 0 after Reset.
  int NonceCount = 0;

  // Accepts a challenge that names a realm and a nonce, with no algorithm or one
  // containing "MD5"; a refused challenge changes nothing.
  bool SetChallenge(const std::string& challenge);
  bool HasChallenge() const { return !Challenge.empty(); }
  // Forgets the challenge; the credentials stay.
  void Reset();
  // Takes the source's challenge and, when it is accepted, its credentials.
  bool CopyAuthentication(const TDigestAuthentication& source);
  // "Digest " and the parameter list, each quoted value with '"' and '\' escaped
  // by a backslash; empty when the challenge offers a quality of protection
  // without "auth". Raises EDigestHeaderValue, and counts nothing, when the user
  // name, the URI or a value of the challenge holds CR or LF.
  std::string MakeAuthentication(const std::string& method, const std::string& uri);

  // A parameter of a challenge text (present: found is set). A quoted value is
  // read whole, its separators included, with a quoted-pair ('\' and the next
  // character) giving that character and a doubled quote giving one.
  static std::string ChallengeParameter(std::string_view challenge, std::string_view name, bool* found = nullptr);

 protected:
  // The client nonce of one request: 16 random bytes in hexadecimal.
  virtual std::string MakeClientNonce();
};

}  // namespace sentrova::net
