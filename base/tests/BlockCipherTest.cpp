/*
 * Tests the AES block cipher against the standard vectors and its key-size check, then the CFB-8
 * helpers. The CFB-8 tests compare the run TAesCipher takes with the shared byte-by-byte run,
 * reached through TPlainAes, which offers AES only through the TBlockCipher interface. Hex helpers
 * turn expected values into bytes and results into lowercase text, so failures print readably.
 */
#include "base/BlockCipher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using dossiva::base::TAesCipher;
using dossiva::base::TBlockCipher;
using dossiva::base::TBytes;

namespace {

TBytes FromHex(std::string_view hex) {
  TBytes out;
  // Reads two hex digits per byte; a trailing odd digit is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

std::string ToHex(const std::uint8_t* data, std::size_t size) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Writes the high nibble first, so byte 0x7c gives "7c".
  for (std::size_t i = 0; i < size; ++i) out += {digits[data[i] >> 4], digits[data[i] & 15]};
  return out;
}
std::string ToHex(const TBytes& b) { return ToHex(b.data(), b.size()); }

// AES through the interface only, so that CFB-8 takes the shared byte-by-byte run.
class TPlainAes final : public TBlockCipher {
 public:
  explicit TPlainAes(const TBytes& key) : aes_(key) {}
  // Forwards each call to the wrapped TAesCipher, so both ciphers in a test encrypt alike under
  // one key.
  std::size_t BlockSize() const override { return 16; }
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override { aes_.EncryptBlock(in, out); }
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override { aes_.DecryptBlock(in, out); }

 private:
  TAesCipher aes_;
};

TBytes Pattern(std::size_t size) {
  TBytes data(size);
  // Truncated to a byte: index 0 gives 11, index 1 gives 48 and index 7 gives 270 − 256 = 14.
  // Since 37 is odd, any 256 consecutive bytes take every value once.
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 11);
  return data;
}

}  // namespace

TEST(BlockCipher, AesBlocksMatchTheStandardVectors) {
  struct Case {
    const char* key;
    const char* cipher;
  };
  // Plain text 00112233445566778899aabbccddeeff under keys 000102... of each size.
  const Case cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  const TBytes plain = FromHex("00112233445566778899aabbccddeeff");
  for (const auto& c : cases) {
    TAesCipher aes(FromHex(c.key));
    TBytes block(16);
    aes.EncryptBlock(plain.data(), block.data());
    EXPECT_EQ(ToHex(block), c.cipher);
    // Decrypts in place, with one buffer as both input and output, and must restore the plain
    // block.
    aes.DecryptBlock(block.data(), block.data());
    EXPECT_EQ(block, plain);
  }
}

TEST(BlockCipher, AesRefusesOtherKeySizes) {
  // Only 16, 24 and 32 byte keys appear in the passing test; each of these sizes around them must
  // throw.
  for (std::size_t size : {0u, 8u, 17u, 31u, 33u, 64u}) EXPECT_THROW(TAesCipher(TBytes(size)), std::invalid_argument) << size;
}

TEST(BlockCipher, SharedCfb8RunEqualsOpenSslsOwn) {
  const TBytes key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  // Lengths below, at, just over and well past one 16-byte block.
  for (std::size_t size : {1u, 15u, 16u, 17u, 1000u}) {
    const TBytes plain = Pattern(size);
    TAesCipher aes(key);
    TPlainAes plainAes(key);
    // Both ciphers share one key, so the two runs must give the same bytes, and each cipher must
    // decrypt the other's output.
    const TBytes native = dossiva::base::Cfb8Encrypt(aes, plain);
    EXPECT_EQ(ToHex(dossiva::base::Cfb8Encrypt(plainAes, plain)), ToHex(native)) << size;
    EXPECT_EQ(dossiva::base::Cfb8Decrypt(plainAes, native), plain) << size;
    EXPECT_EQ(dossiva::base::Cfb8Decrypt(aes, native), plain) << size;
  }
}

TEST(BlockCipher, Cfb8StartsFromTheEncipheredZeroBlockAndWorksInPlace) {
  const TBytes key = FromHex("000102030405060708090a0b0c0d0e0f");
  TPlainAes aes(key);
  std::uint8_t vector[16];
  // The vector must equal the key's encryption of an all-zero block.
  dossiva::base::ZeroBlockVector(aes, vector);
  TBytes zero(16), expected(16);
  aes.EncryptBlock(zero.data(), expected.data());
  EXPECT_EQ(ToHex(vector, 16), ToHex(expected));

  // The first output byte is the input XOR the first byte of E(E(0)).
  std::uint8_t stream[16];
  aes.EncryptBlock(vector, stream);
  TBytes data = Pattern(40);
  const TBytes plain = data;
  // Uses the same pointer for input and output; this in-place run must match the copying overload
  // checked next.
  dossiva::base::Cfb8Encrypt(aes, data.data(), data.data(), data.size());
  EXPECT_EQ(data[0], static_cast<std::uint8_t>(plain[0] ^ stream[0]));
  EXPECT_EQ(data, dossiva::base::Cfb8Encrypt(aes, plain));
  dossiva::base::Cfb8Decrypt(aes, data.data(), data.data(), data.size());
  EXPECT_EQ(data, plain);

  // An empty input gives an empty output rather than failing.
  EXPECT_TRUE(dossiva::base::Cfb8Encrypt(aes, TBytes{}).empty());
}
