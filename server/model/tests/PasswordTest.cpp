/*
 * Fixes TPassword::EncodeToHash to known hex digests. Each digest is computed from a key, the
 * password as given and a pepper taken from a settings file. The cases show that the key, the
 * exact bytes of the password and the pepper each change the result. The last test checks that
 * HashEquals accepts only an identical digest string.
 */
#include "server/model/Password.h"

#include <gtest/gtest.h>

namespace {

using dossiva::base::TSettingsFile;
using dossiva::base::TGUID;
using dossiva::server::model::TPassword;

// The same fixed key in the first three cases isolates the effect of the password text alone.
const TGUID kAdmin = TGUID::Parse("{7c1f9a52-3d84-4b6e-9a07-c25e1d8f4b39}");

TEST(PasswordHash, KnownDigests) {
  // A default-constructed settings file supplies whatever pepper it holds by default; the next
  // test shows that an explicit password_pepper entry changes the digest.
  const TSettingsFile defaults;
  struct TCase {
    TGUID key;
    const char* password;
    const char* hash;
  };
  const TCase cases[] = {
      {kAdmin, "qorvt", "c38ba248d8c74885a8800753e7d73a3b9ab34ad92b60582d9be833e86ffb37c6"},
      // Neither trimmed nor case-folded.
      {kAdmin, "Qorvt ", "f9777e11a3b88436557f58a59515c73d71d5e196cdafd0b28de811f60ca56ffc"},
      // Hashed as UTF-8.
      {kAdmin, "p\xC3\xA4ssw\xC3\xB6rd", "0973d7c7bfe4f593658c968151ea79de3441043d85ab06fe09f3e48a36c084a1"},
      // The id is part of the hash.
      {TGUID::Parse("{00000000-0000-0000-0000-000000000001}"), "qorvt",
       "40dc4fc238e94da672e94c2e694a8543be303783e4920945e391f516dcc471ad"},
  };
  for (const auto& c : cases) {
    // Streaming the password names the failing case.
    EXPECT_EQ(TPassword::EncodeToHash(c.key, c.password, defaults), c.hash) << c.password;
  }
}

TEST(PasswordHash, PepperComesFromTheSettings) {
  // Only the pepper differs from the first "qorvt" case, yet the digest is different.
  const auto settings = TSettingsFile::Parse("password_pepper = other\n");
  EXPECT_EQ(TPassword::EncodeToHash(kAdmin, "qorvt", settings),
            "3388d05633da724e88e09c4c3ea177ffef755b7c219dc0ba404b9b5a5ccdbe89");
}

TEST(PasswordHash, HashEquals) {
  const std::string a = "c38ba248d8c74885a8800753e7d73a3b9ab34ad92b60582d9be833e86ffb37c6";
  std::string b = a;
  EXPECT_TRUE(TPassword::HashEquals(a, b));
  // A single changed final character makes the hashes unequal.
  b.back() = '7';
  EXPECT_FALSE(TPassword::HashEquals(a, b));
  // A length mismatch, and the empty string below, are also unequal.
  EXPECT_FALSE(TPassword::HashEquals(a, a.substr(1)));
  EXPECT_FALSE(TPassword::HashEquals(a, ""));
}

}  // namespace
