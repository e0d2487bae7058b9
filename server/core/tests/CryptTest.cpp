/*
 * Checks TCrypt against the openssl command-line tool and against itself. The helpers write inputs
 * into a temporary folder, run openssl as a child process on those files, and read its output
 * back. Every helper call reuses the same fixed file names, so each call overwrites what the one
 * before it left. The first two tests compare cipher bytes with the tool's output. The later tests
 * check round trips, length, determinism, the effect of the pass phrase and the replacement of bad
 * UTF-8.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/Settings.h"
#include "server/core/Crypt.h"
#include "testing/TempFolder.h"

using namespace dossiva::server::core;
namespace fs = std::filesystem;

namespace {

TBytes Bytes(std::string_view s) { return TBytes(s.begin(), s.end()); }

// Writes each UTF-16 code unit low byte first. For example, 'A' (0x0041) gives 41 00, and a
// character above U+FFFF takes two units (a surrogate pair), so four bytes.
TBytes Utf16LeBytes(std::u16string_view text) {
  TBytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

// Each byte becomes two lower-case digits, high nibble first. For example, 0x3C gives "3c".
std::string Hex(const std::uint8_t* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) out += {digits[data[i] >> 4], digits[data[i] & 15]};
  return out;
}
std::string Hex(const TBytes& b) { return Hex(b.data(), b.size()); }

void WriteFile(const fs::path& file, const TBytes& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TBytes ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the openssl command-line tool (argv, no shell); true on exit status 0.
bool RunOpenSsl(std::vector<std::string> args) {
  // args is taken by value so that the program name can be put in front as argv[0]; a.data() is a
  // non-const char* only because the strings are owned here.
  args.insert(args.begin(), "openssl");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp("openssl", argv.data());
    // Only reached if exec fails. _exit skips the parent's atexit handlers and stdio flushing in
    // the child, and the status 127 makes the caller return false.
    _exit(127);
  }
  int status = 0;
  // A failed fork (pid < 0) and a failed wait both count as failure.
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The cipher bytes the command-line tool makes for `plain` under `passPhraseUtf16`,
// key and vector derived by the tool too: SHA-512 of the UTF-16LE pass phrase, first
// 32 bytes as key, a zero block enciphered in ECB as the vector, then CFB-8.
TBytes OpenSslEncrypt(const fs::path& dir, const TBytes& passPhraseUtf16, const TBytes& plain) {
  WriteFile(dir / "phrase", passPhraseUtf16);
  EXPECT_TRUE(RunOpenSsl({"dgst", "-sha512", "-binary", "-out", (dir / "digest").string(), (dir / "phrase").string()}));
  TBytes digest = ReadFile(dir / "digest");
  EXPECT_EQ(digest.size(), 64u);
  // Only the first 32 bytes of the 64-byte digest are kept; they are the AES-256 key.
  digest.resize(32);
  const std::string key = Hex(digest);
  WriteFile(dir / "zero", TBytes(16, 0));
  EXPECT_TRUE(RunOpenSsl({"enc", "-aes-256-ecb", "-K", key, "-nopad", "-in", (dir / "zero").string(), "-out",
                          (dir / "iv").string()}));
  const TBytes iv = ReadFile(dir / "iv");
  EXPECT_EQ(iv.size(), 16u);
  WriteFile(dir / "plain", plain);
  EXPECT_TRUE(RunOpenSsl({"enc", "-aes-256-cfb8", "-K", key, "-iv", Hex(iv), "-nopad", "-in",
                          (dir / "plain").string(), "-out", (dir / "cipher").string()}));
  return ReadFile(dir / "cipher");
}

}  // namespace

TEST(Crypt, MatchesTheOpenSslCommandLineTool) {
  const dossiva::testing::TTempFolder folder;
  const fs::path& dir = folder.Path();
  struct Case {
    std::u16string phraseUtf16;
    const char* phraseUtf8;
    std::string plain;
  };
  // The second phrase holds a character outside the BMP, so a surrogate pair is hashed. Its text
  // of 1000 bytes runs over many blocks. The third text contains a NUL and 0xFF bytes.
  const Case cases[] = {
      {u"Ab3xYz9QkLm", "Ab3xYz9QkLm", "vms-password"},
      {u"S\u00e9nha\u20ac\U0001D11E", "S\u00e9nha\u20ac\U0001D11E", std::string(1000, 'x') + "tail \xC3\xA7"},
      {u"k", "k", std::string("\0\x01\xFF", 3)},
  };
  for (const auto& c : cases) {
    // The tool gets the pass phrase as UTF-16LE bytes, while TCrypt below gets the same phrase as
    // UTF-8. Equal output therefore means TCrypt hashes the UTF-16LE form of the phrase.
    const TBytes expected = OpenSslEncrypt(dir, Utf16LeBytes(c.phraseUtf16), Bytes(c.plain));
    const TBytes got = TCrypt::Encrypt(Bytes(c.plain), TSafeString(c.phraseUtf8));
    EXPECT_EQ(Hex(got), Hex(expected)) << c.phraseUtf8;
    // The decryption is checked on the tool's bytes, not on TCrypt's own output.
    EXPECT_EQ(TCrypt::Decrypt(expected, TSafeString(c.phraseUtf8)), Bytes(c.plain));
  }
}

TEST(Crypt, ProgramPassPhraseMatchesTheToolWithTheDerivedKey) {
  const dossiva::testing::TTempFolder folder;
  const fs::path& dir = folder.Path();
  TCrypt::TKeyMaterial material;
  // The overloads without a pass phrase are expected to use CipherPassPhrase(). The key and vector
  // derived from it go to openssl directly, so the derivation and the CFB-8 step are checked
  // apart.
  TCrypt::DeriveKey(dossiva::base::CipherPassPhrase(), material);
  const TBytes plain = Bytes("The quick brown fox jumps over the lazy dog");
  WriteFile(dir / "plain", plain);
  ASSERT_TRUE(RunOpenSsl({"enc", "-aes-256-cfb8", "-K", Hex(material.Key.data(), 32), "-iv",
                          Hex(material.IV.data(), 16), "-nopad", "-in", (dir / "plain").string(), "-out",
                          (dir / "cipher").string()}));
  EXPECT_EQ(Hex(TCrypt::Encrypt(plain)), Hex(ReadFile(dir / "cipher")));
  // The string_view overload must give the same bytes as the byte-vector overload for the same
  // text.
  EXPECT_EQ(TCrypt::Encrypt(std::string_view("The quick brown fox jumps over the lazy dog")), TCrypt::Encrypt(plain));
}

TEST(Crypt, RoundTripKeepsLengthAndIsDeterministic) {
  const std::string texts[] = {"", "a", "p\xC3\xA4ssw\xC3\xB6rd \xE2\x82\xAC", std::string(4096, '\x7F')};
  for (const auto& text : texts) {
    const TBytes cipher = TCrypt::Encrypt(std::string_view(text));
    // CFB-8 is a stream mode with no padding, so the output has one cipher byte per plain byte,
    // and an empty text gives an empty cipher.
    EXPECT_EQ(cipher.size(), text.size());
    EXPECT_EQ(cipher, TCrypt::Encrypt(std::string_view(text)));
    EXPECT_EQ(TCrypt::DecryptToString(cipher), text);
    // The inequality is only checked for texts longer than one byte. An empty text has nothing to
    // differ, and a single byte could equal its cipher byte under the fixed key.
    if (text.size() > 1) {
      EXPECT_NE(cipher, Bytes(text));
    }
  }
  // All 256 byte values go through Decrypt, not DecryptToString, since these bytes are not valid
  // UTF-8.
  TBytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(TCrypt::Decrypt(TCrypt::Encrypt(all)), all);
}

TEST(Crypt, DifferentPassPhrasesGiveDifferentCipherText) {
  const TBytes plain = Bytes("same text");
  EXPECT_NE(TCrypt::Encrypt(plain, TSafeString("phrase-one")), TCrypt::Encrypt(plain, TSafeString("phrase-two")));
  // Decrypting with the wrong phrase must not give back the plain text.
  EXPECT_NE(TCrypt::Decrypt(TCrypt::Encrypt(plain, TSafeString("phrase-one")), TSafeString("phrase-two")), plain);
}

TEST(Crypt, DecryptToStringReplacesBadUtf8) {
  const TBytes cipher = TCrypt::Encrypt(Bytes("a\xFF" "b"));
  // The lone 0xFF is no valid UTF-8, so it comes back as EF BF BD, the UTF-8 form of U+FFFD. The
  // bytes on each side are kept.
  EXPECT_EQ(TCrypt::DecryptToString(cipher), "a\xEF\xBF\xBD" "b");
}
