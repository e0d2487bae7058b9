/*
 * Checks TCrypt's digest helpers against fixed upper-case hex results. Text is first turned into
 * bytes in a chosen encoding, then hashed, and the result comes back as hex or as raw bytes. The
 * tests cover the digest kinds, empty output when no bytes are produced, each encoding's bytes,
 * file hashing against in-memory hashing, and calls from many threads followed by the unit's
 * shut-down procedure.
 */
#include "lib/base/UFuncoesCrypt.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "lib/base/UProcRegistry.h"
#include "lib/base/tests/TestFolders.h"

using namespace sentrova::base;
using sentrova::base::testing::TTempFolder;

namespace {

using H = TCryptHashAlgorithm;
using E = TCryptTextEncoding;

TEST(LibBaseCryptHash, KnownDigests) {
  struct TCase {
    H Algorithm;
    const char* Expected;
  };
  // The chNone row expects the MD5 hex, so that kind hashes the same way as chMD5.
  const TCase cases[] = {
      {H::chMD5, "900150983CD24FB0D6963F7D28E17F72"},
      {H::chNone, "900150983CD24FB0D6963F7D28E17F72"},
      {H::chSHA1, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {H::chSHA256, "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"},
      {H::chSHA512,
       "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454D44"
       "23643CE80E2A9AC94FA54CA49F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TCrypt::Hash("abc", c.Algorithm, E::teUTF8), c.Expected) << static_cast<int>(c.Algorithm);
    EXPECT_EQ(TCrypt::Hash(TBytes{'a', 'b', 'c'}, c.Algorithm), c.Expected);
    // HashBytes returns raw bytes, so the hex expectation is converted. ASCII and UTF-8 give the
    // same three bytes for abc.
    EXPECT_EQ(TCrypt::HashBytes("abc", c.Algorithm, E::teASCII), HexStrToBytes(c.Expected));
  }
  EXPECT_EQ(TCrypt::HashAnsi("abc", H::chSHA1), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(LibBaseCryptHash, NoBytesGiveAnEmptyDigest) {
  // Empty input gives empty text rather than the digest of zero bytes. The same happens when the
  // encoding or the digest kind is outside its enum.
  EXPECT_EQ(TCrypt::Hash("", H::chMD5, E::teUTF8), "");
  EXPECT_EQ(TCrypt::Hash(TBytes{}, H::chSHA512), "");
  EXPECT_TRUE(TCrypt::HashBytes("", H::chSHA1, E::teUTF16LE).empty());
  EXPECT_EQ(TCrypt::Hash("abc", H::chMD5, static_cast<E>(5)), "") << "unknown encoding: no bytes";
  EXPECT_EQ(TCrypt::Hash("abc", static_cast<H>(4), E::teUTF8), "") << "unknown digest";
}

TEST(LibBaseCryptHash, TextEncodings) {
  EXPECT_EQ(TCrypt::TextBytes("a\xC3\xA9", E::teUTF16LE), (TBytes{0x61, 0x00, 0xE9, 0x00}));
  EXPECT_EQ(TCrypt::TextBytes("a\xC3\xA9", E::teUTF16BE), (TBytes{0x00, 0x61, 0x00, 0xE9}));
  EXPECT_EQ(TCrypt::TextBytes("a\xC3\xA9\xE2\x82\xAC", E::teANSI), (TBytes{0x61, 0xE9, 0x80}));
  // é is one UTF-16 unit and the emoji is two, so 'a' is followed by three question marks.
  EXPECT_EQ(TCrypt::TextBytes("a\xC3\xA9\xF0\x9F\x98\x80", E::teASCII), (TBytes{'a', '?', '?', '?'}))
      << "one '?' per UTF-16 unit";
  EXPECT_EQ(TCrypt::Hash("a\xC3\xA9", H::chMD5, E::teUTF16LE), "F8E59CADA67FEB754DC8CC1B62D73A9A");
  EXPECT_EQ(TCrypt::Hash("a\xC3\xA9", H::chMD5, E::teUTF16BE), "164005BBDAE9F176168E8CAE05E408CD");
}

TEST(LibBaseCryptHash, FileDigestEqualsTheDigestOfItsBytes) {
  TTempFolder dir;
  // Five MiB plus 17 bytes, filled from a fixed seed so every run hashes the same data.
  TBytes data(5 * 1024 * 1024 + 17);
  std::mt19937 random(42);
  for (auto& b : data) b = static_cast<std::uint8_t>(random());
  const std::string file = (dir.Path() / "big.bin").string();
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                               static_cast<std::streamsize>(data.size()));
  for (H algorithm : {H::chMD5, H::chSHA256})
    EXPECT_EQ(TCrypt::HashFile(file, algorithm), TCrypt::Hash(data, algorithm));
  EXPECT_EQ(TCrypt::HashFile((dir.Path() / "missing.bin").string(), H::chMD5), "");
  // The temporary stream creates a zero-length file and closes at the end of the statement. Like
  // an empty buffer, that file yields empty text.
  std::ofstream((dir.Path() / "empty.bin").string());
  EXPECT_EQ(TCrypt::HashFile((dir.Path() / "empty.bin").string(), H::chMD5), "");
  EXPECT_EQ(TCrypt::HashFile(dir.Path().string(), H::chMD5), "") << "a folder cannot be read";
}

TEST(LibBaseCryptHash, ConcurrentCallsAndShutDown) {
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < 500; ++i)
        if (TCrypt::Hash("abc", t % 2 ? H::chSHA1 : H::chMD5, E::teUTF8) !=
            (t % 2 ? "A9993E364706816ABA3E25717850C26C9CD0D89D" : "900150983CD24FB0D6963F7D28E17F72"))
          ++wrong[static_cast<std::size_t>(t)];
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
  // The unit's shut-down procedure lets the digest kinds go; a later call fetches them again.
  EXPECT_TRUE(RunFinalizationProcs().empty());
  EXPECT_EQ(TCrypt::Hash("abc", H::chMD5, E::teUTF8), "900150983CD24FB0D6963F7D28E17F72");
}

}  // namespace
