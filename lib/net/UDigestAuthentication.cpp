/*
 * Implements HTTP Digest client authentication with MD5. SetChallenge checks a server challenge
 * for realm, nonce and an MD5 algorithm, keeps it, and restarts the nonce count.
 * MakeAuthentication parses the kept challenge again on each call, refuses values containing line
 * breaks, and builds an Authorization value that uses the qop "auth" form with a fresh random
 * client nonce when the challenge offers qop, or the older form when it does not. Each qop
 * response advances NonceCount, so SetChallenge must come before the first response.
 */
#include "lib/net/UDigestAuthentication.h"

#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "base/AsciiCase.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UFuncoesCrypt.h"

namespace sentrova::net {

namespace {

using sentrova::base::Trim;

// MD5 of the UTF-8 bytes, 32 lower-case hexadecimal digits.
std::string H(std::string_view text) {
  // Lower-cased so that the response digests are written the same whichever case the hash routine
  // returns.
  return dossiva::base::LowerAscii(sentrova::base::TCrypt::Hash(text, sentrova::base::TCryptHashAlgorithm::chMD5,
                                                          sentrova::base::TCryptTextEncoding::teUTF8));
}

// A value in double quotes, with '"' and '\' escaped by a backslash.
std::string Quoted(std::string_view value) {
  // For example, a"b becomes "a\"b".
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

void RefuseLineBreak(std::string_view what, std::string_view value) {
  // A line break would let a value end the header early, so building the header stops with an
  // exception.
  if (value.find_first_of("\r\n") != std::string_view::npos)
    throw EDigestHeaderValue("The Digest " + std::string(what) + " holds a line break");
}

bool HasAuthQop(std::string_view qop) {
  std::size_t start = 0;
  // The loop runs while start <= size, so the last item is checked too; an empty qop is checked
  // once, as an empty item, and fails.
  while (start <= qop.size()) {
    std::size_t comma = qop.find(',', start);
    if (comma == std::string_view::npos) comma = qop.size();
    // Items are trimmed and compared ignoring case: "auth-int, Auth" passes and "auth-int" alone
    // fails.
    if (dossiva::base::EqualsIgnoreCase(Trim(qop.substr(start, comma - start)), "auth")) return true;
    start = comma + 1;
  }
  return false;
}

}  // namespace

std::string TDigestAuthentication::ChallengeParameter(std::string_view challenge, std::string_view name, bool* found) {
  // The first item whose name matches, ignoring case, wins; a later duplicate is ignored.
  if (found) *found = false;
  // Items end at a comma or semicolon outside quoted strings; inside one, a
  // backslash takes the next character with it.
  bool inside = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= challenge.size(); ++i) {
    if (i < challenge.size()) {
      const char c = challenge[i];
      if (inside && c == '\\' && i + 1 < challenge.size()) ++i;
      else if (c == '"') inside = !inside;
      // Separators inside quotes, or after a backslash escape, do not end an item; running past
      // the end (i == size) ends the last one.
      if (inside || (c != ',' && c != ';')) continue;
    }
    const std::string item = Trim(challenge.substr(start, i - start));
    start = i + 1;
    const std::size_t eq = item.find('=');
    // With no '=', substr(0, npos) takes the whole item as the name, so a bare name is found with
    // an empty value.
    if (item.empty() || !dossiva::base::EqualsIgnoreCase(Trim(std::string_view(item).substr(0, eq)), name)) continue;
    std::string value = eq == std::string::npos ? std::string() : Trim(std::string_view(item).substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      std::string inner;
      for (std::size_t j = 1; j + 1 < value.size(); ++j) {
        // A backslash that is the last inner character stays as it is, rather than swallowing the
        // closing quote.
        if (value[j] == '\\' && j + 2 < value.size()) ++j;  // a quoted-pair
        else if (value[j] == '"' && j + 2 < value.size() && value[j + 1] == '"') ++j;  // a doubled quote is one
        inner += value[j];
      }
      value = std::move(inner);
    }
    // Found is set even when the value is empty, so the caller can tell an empty value from a
    // missing one.
    if (found) *found = true;
    return value;
  }
  return {};
}

bool TDigestAuthentication::SetChallenge(const std::string& challenge) {
  bool hasRealm = false, hasNonce = false, hasAlgorithm = false;
  ChallengeParameter(challenge, "realm", &hasRealm);
  ChallengeParameter(challenge, "nonce", &hasNonce);
  const std::string algorithm = ChallengeParameter(challenge, "algorithm", &hasAlgorithm);
  // A failed check leaves the previous Challenge and NonceCount untouched.
  if (!hasRealm || !hasNonce) return false;
  // "MD5" and "MD5-sess" both pass; a challenge with no algorithm at all is accepted as MD5.
  if (hasAlgorithm && dossiva::base::LowerAscii(algorithm).find("md5") == std::string::npos) return false;
  Challenge = challenge;
  NonceCount = 1;
  return true;
}

void TDigestAuthentication::Reset() {
  Challenge.clear();
  NonceCount = 0;
}

// Credentials are copied only when the source's challenge passes the same checks, and they are
// copied along with it.
bool TDigestAuthentication::CopyAuthentication(const TDigestAuthentication& source) {
  if (!SetChallenge(source.Challenge)) return false;
  Username = source.Username;
  Password = source.Password;
  return true;
}

std::string TDigestAuthentication::MakeClientNonce() {
  std::array<std::uint8_t, 16> bytes{};
  // Any failure of OpenSSL's generator throws, rather than sending a weak client nonce.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) throw std::runtime_error("No random bytes for the client nonce");
  return dossiva::base::LowerAscii(sentrova::base::BytesToHexStr(bytes.data(), bytes.size()));
}

std::string TDigestAuthentication::MakeAuthentication(const std::string& method, const std::string& uri) {
  const std::string realm = ChallengeParameter(Challenge, "realm");
  const std::string nonce = ChallengeParameter(Challenge, "nonce");
  bool hasOpaque = false, hasQop = false;
  const std::string opaque = ChallengeParameter(Challenge, "opaque", &hasOpaque);
  const std::string qop = ChallengeParameter(Challenge, "qop", &hasQop);
  const std::string algorithm = ChallengeParameter(Challenge, "algorithm");
  for (const auto& [what, value] : {std::pair<const char*, const std::string&>{"user name", Username}, {"realm", realm},
                                    {"nonce", nonce}, {"opaque", opaque}, {"qop", qop}, {"algorithm", algorithm},
                                    {"URI", uri}})
    RefuseLineBreak(what, value);
  const bool session = dossiva::base::EqualsIgnoreCase(algorithm, "MD5-sess");
  std::string ha1 = H(Username + ":" + realm + ":" + Password);
  // A qop list that lacks "auth" produces an empty string, and the nonce count is left as it was.
  if (hasQop && !HasAuthQop(qop)) return {};
  const std::string ha2 = H(method + ":" + uri);
  std::string list = "username=" + Quoted(Username) + ", realm=" + Quoted(realm) + ", nonce=" + Quoted(nonce) +
                     ", uri=" + Quoted(uri);
  if (hasQop) {
    char nc[9];
    // Eight upper-case hexadecimal digits: NonceCount 1 gives 00000001, and 26 gives 0000001A.
    std::snprintf(nc, sizeof nc, "%08X", static_cast<unsigned>(NonceCount));
    const std::string cnonce = MakeClientNonce();
    // Each qop response uses the next count, so repeated requests against one nonce never reuse an
    // nc.
    ++NonceCount;
    // The session key folds in nonce and cnonce, and this happens only on the qop path.
    if (session) ha1 = H(ha1 + ":" + nonce + ":" + cnonce);
    const std::string response = H(ha1 + ":" + nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
    list += ", response=" + Quoted(response) + ", qop=\"auth\", nc=" + nc + ", cnonce=" + Quoted(cnonce);
  } else {
    list += ", response=" + Quoted(H(ha1 + ":" + nonce + ":" + ha2));
  }
  if (hasOpaque) list += ", opaque=" + Quoted(opaque);
  // The algorithm is echoed only in the session-with-qop case; plain MD5 is left implicit.
  if (session && hasQop) list += ", algorithm=MD5-sess";
  return "Digest " + list;
}

}  // namespace sentrova::net
