/*
 * Keeps the user-account settings and the enciphered password of the directory account.
 * WritePassword takes the key from DirectoryKey, enciphers the plain text and stores it as a
 * one-item parameter string under the "EV1" tag. ReadPassword splits that string with
 * FindCipherText and deciphers it under the same key, or returns the stored text when no tag is
 * found. Each temporary copy of a password, key or seed is wiped by TWipeOnExit when its scope
 * ends. Serialize, Deserialize and AnalyseDiff hand the whole record to the generic record
 * helpers, and the diff passes password paths through OptionsDiffCallback.
 */
#include "lib/events/UUsersOptions.h"

#include <array>

#include "lib/base/UFuncoesCrypt.h"
#include "lib/base/ULibrarySettings.h"
#include "lib/base/UStringArrays.h"
#include "lib/events/UEventsHelpers.h"
#include "lib/events/URecordDiff.h"

namespace sentrova::events {

using namespace sentrova::base;

namespace {

constexpr std::string_view kCipherTag = "EV1";
constexpr auto kCipherAlgorithm = TCryptAlgorithm::caRC5;
constexpr auto kKeyHash = TCryptHashAlgorithm::chSHA512;

// The seed of the built-in key, as positions in the secret alphabet.
constexpr std::array<std::uint8_t, 10> kDirectoryKeySeed{19, 40, 7, 52, 33, 1, 58, 24, 45, 12};

// The cipher text of a stored password: the value of its item whose key is
// exactly the tag; false for a password stored in clear.
bool FindCipherText(std::string_view stored, std::string& cipher) {
  // When several items carry the tag, the first one wins; a value that is not the tag's is
  // overwritten by the next split.
  for (const std::string& item : SplitParamString(stored)) {
    std::string key;
    SplitParamItem(item, key, cipher);
    if (key == kCipherTag) return true;
  }
  // A miss would otherwise leave the last item's value in cipher.
  cipher.clear();
  return false;
}

// Any path containing "Password" gets 1 and every other path gets 0; the record diff uses this to
// report password fields by name only.
int OptionsDiffCallback(std::string& path, std::string&, std::string&) {
  return TextContains(path, "Password") ? 1 : 0;
}

}  // namespace

TSafeString DirectoryKey() {
  // An empty setting counts as absent and falls through to the built-in key.
  if (auto value = FindLibrarySetting(library_settings_keys::kDirectoryKey); value && !value->empty()) {
    dossiva::base::TWipeOnExit wipe(*value);
    return TSafeString(*value);
  }
  // The seed comes from the secret alphabet at the listed positions and is then hashed with MD5,
  // so the key is never stored as text.
  std::string seed = dossiva::base::PickSecretCharacters(kDirectoryKeySeed);
  dossiva::base::TWipeOnExit wipeSeed(seed);
  std::string key = TCrypt::Hash(seed, TCryptHashAlgorithm::chMD5, TCryptTextEncoding::teUTF8);
  dossiva::base::TWipeOnExit wipeKey(key);
  return TSafeString(key);
}

bool TUsersOptionsLDAP::ValidateInfo() const { return !Domain.empty() && !Username.empty() && !Password.IsEmpty(); }

TSafeString TUsersOptionsLDAP::ReadPassword() const {
  std::string stored = Password.AsString();
  dossiva::base::TWipeOnExit wipeStored(stored);
  std::string cipher;
  // Text without the tag is returned unchanged, so passwords stored in clear by older data keep
  // working.
  if (!FindCipherText(stored, cipher)) return Password;
  std::string key = DirectoryKey().AsString();
  dossiva::base::TWipeOnExit wipeKey(key);
  std::string plain = TCrypt::Decrypt(cipher, key, kCipherAlgorithm, kKeyHash);
  dossiva::base::TWipeOnExit wipePlain(plain);
  return TSafeString(plain);
}

void TUsersOptionsLDAP::WritePassword(const TSafeString& plain) {
  std::string text = plain.AsString();
  dossiva::base::TWipeOnExit wipeText(text);
  std::string key = DirectoryKey().AsString();
  dossiva::base::TWipeOnExit wipeKey(key);
  const std::string cipher = TCrypt::Encrypt(text, key, kCipherAlgorithm, kKeyHash);
  // The new value replaces the old one whole, in the "EV1:" item form that FindCipherText looks
  // for.
  Password = TSafeString(JoinParamString({std::string(kCipherTag) + ":" + cipher}));
}

TBytes TUsersOptions::Serialize() const { return TRecordSerialization::Serialize(*this); }

// Returns false rather than partly filling the record from bad bytes.
bool TUsersOptions::Deserialize(const TBytes& data) { return DeserializeRecordStrict(*this, data); }

bool TUsersOptions::AnalyseDiff(const TUsersOptions& newData, std::string& diff) const {
  return TRecordDiffAnalyser<TUsersOptions>::AnalyseDiff(*this, newData, diff, &OptionsDiffCallback);
}

}  // namespace sentrova::events
