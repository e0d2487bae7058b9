/*
 * Checks the block ciphers and the CFB and ECB modes built on them: fixed known-answer blocks for
 * each algorithm, the rule that pads or cuts a key to a usable size, and how the two modes chain
 * and pad. Every cipher comes from CreateBlockCipher and is driven through EncryptBlock and
 * DecryptBlock, either directly or inside TCfbBlockMode, EcbEncrypt and EcbDecrypt. Each
 * single-block encipherment is also checked to decipher back to its input. Pattern supplies
 * repeatable non-zero data, so keys, blocks and messages differ byte by byte.
 */
#include "lib/base/UCryptPrimitives.h"

#include <gtest/gtest.h>
#include <openssl/provider.h>

#include <string>

#include "lib/base/UFuncoes.h"

using namespace sentrova::base;
using enum sentrova::base::TCryptAlgorithm;

namespace {

std::string Hex(const TBytes& bytes) { return BytesToHexStr(bytes); }

// Byte i is i*29+7 cut to eight bits, so Pattern(3) is {7, 36, 65}. The data is the same on every
// run, and Pattern(n) is always the head of Pattern(m) for m > n.
TBytes Pattern(std::size_t size) {
  TBytes data(size);
  for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 29 + 7);
  return data;
}

// Enciphers and deciphers one block with the cipher.
std::string EncipherBlock(TBlockCipher& cipher, const TBytes& block) {
  TBytes out(block.size());
  cipher.EncryptBlock(block.data(), out.data());
  TBytes back(block.size());
  cipher.DecryptBlock(out.data(), back.data());
  // The round trip is checked with a non-fatal EXPECT, so a bad decipher is reported while the
  // ciphertext hex is still returned for the caller's own comparison.
  EXPECT_EQ(back, block);
  return Hex(out);
}

}  // namespace

TEST(LibBaseCryptCiphers, BlocksMatchTheKnownAnswers) {
  struct Case {
    TCryptAlgorithm algorithm;
    const char* key;
    const char* plain;
    const char* cipher;
  };
  // Keys, plaintexts and expected ciphertexts are hex strings. The plaintext widths show the block
  // sizes: 8 bytes for RC5 and Blowfish, 16 for RC6 and Rijndael.
  const Case cases[] = {
      {caRC5, "00000000000000000000000000000000", "0000000000000000", "21A5DBEE154B8F6D"},
      {caRC5, "915F4619BE41B2516355A50110A9CE91", "21A5DBEE154B8F6D", "F7C013AC5B2B8952"},
      {caRC6, "00000000000000000000000000000000", "00000000000000000000000000000000",
       "8FC3A53656B1F778C129DF4E9848A41E"},
      {caRC6, "0123456789ABCDEF0112233445566778", "02132435465768798A9BACBDCEDFE0F1",
       "524E192F4715C6231F51F6367EA43F18"},
      {caBlowfish, "0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {caBlowfish, "FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {caRijndael, "000102030405060708090A0B0C0D0E0F", "00112233445566778899AABBCCDDEEFF",
       "69C4E0D86A7B0430D8CDB78070B4C55A"},
  };
  for (const auto& c : cases) {
    const auto cipher = CreateBlockCipher(c.algorithm, HexStrToBytes(c.key));
    // Each failure message carries the key so the row can be told apart; the table is upper-case
    // because the returned hex is compared as a string.
    EXPECT_EQ(EncipherBlock(*cipher, HexStrToBytes(c.plain)), c.cipher) << c.key;
  }
}

TEST(LibBaseCryptCiphers, KeysArePaddedToTheNextSizeOrCut) {
  struct Case {
    TCryptAlgorithm algorithm;
    std::size_t given;
    std::size_t used;
  };
  // Rijndael rounds the length up to 16, 24 or 32 and caps it at 32, so 0 gives 16 and 25 gives
  // 32. Blowfish keeps 1 to 56 bytes, raising 0 to 1. RC5 keeps its length even at 0, and RC6 and
  // an unknown value cap it at 255.
  const Case cases[] = {
      {caRijndael, 0, 16},  {caRijndael, 16, 16},  {caRijndael, 20, 24},  {caRijndael, 25, 32},
      {caRijndael, 64, 32}, {caBlowfish, 0, 1},    {caBlowfish, 20, 20},  {caBlowfish, 64, 56},
      {caRC5, 0, 0},        {caRC5, 64, 64},       {caRC6, 300, 255},     {static_cast<TCryptAlgorithm>(200), 300, 255},
  };
  for (const auto& c : cases) EXPECT_EQ(CipherKeySize(c.algorithm, c.given), c.used) << int(c.algorithm) << " " << c.given;

  // A padded key enciphers as the key with its zero bytes written out; a cut one as its head.
  const TBytes key20 = Pattern(20);
  // key24 is key20 with four zero bytes added, the size a 20-byte Rijndael key is padded to.
  TBytes key24 = key20;
  key24.resize(24, 0);
  const TBytes block = Pattern(16);
  EXPECT_EQ(EncipherBlock(*CreateBlockCipher(caRijndael, key20), block),
            EncipherBlock(*CreateBlockCipher(caRijndael, key24), block));
  const TBytes key64 = Pattern(64);
  // The first 56 bytes of key64, the part Blowfish keeps.
  const TBytes key56(key64.begin(), key64.begin() + 56);
  EXPECT_EQ(EncipherBlock(*CreateBlockCipher(caBlowfish, key64), Pattern(8)),
            EncipherBlock(*CreateBlockCipher(caBlowfish, key56), Pattern(8)));
  // Every value but 0, 2 and 3 is RC5.
  EXPECT_EQ(EncipherBlock(*CreateBlockCipher(static_cast<TCryptAlgorithm>(200), key20), Pattern(8)),
            EncipherBlock(*CreateBlockCipher(caRC5, key20), Pattern(8)));
}

TEST(LibBaseCryptCiphers, BlowfishLeavesTheDefaultContextAlone) {
  // Probes the default library context through nullptr; whatever the state is, making and using a
  // Blowfish cipher must not change it.
  const bool before = OSSL_PROVIDER_available(nullptr, "legacy") == 1;
  TBlowfishCipher cipher(Pattern(16));
  // 16 hex characters are one 8-byte Blowfish block.
  EXPECT_EQ(EncipherBlock(cipher, Pattern(8)).size(), 16u);
  EXPECT_EQ(OSSL_PROVIDER_available(nullptr, "legacy") == 1, before);
}

TEST(LibBaseCryptModes, CfbBlockModeInPiecesEqualsTheWholeAndResetRestarts) {
  const TBytes plain = Pattern(77);
  for (auto algorithm : {caBlowfish, caRC5, caRC6, caRijndael}) {
    const auto cipher = CreateBlockCipher(algorithm, Pattern(16));
    TCfbBlockMode whole(*cipher);
    TBytes expected(plain.size());
    whole.Encrypt(plain.data(), expected.data(), plain.size());

    TCfbBlockMode pieces(*cipher);
    TBytes got(plain.size());
    std::size_t at = 0;
    // The pieces add up as 1+5+16+3+52 = 77 and cross the 8- and 16-byte block borders at odd
    // points. The mode must therefore keep its place in the current keystream block between calls.
    for (std::size_t piece : {1u, 5u, 16u, 3u, 52u}) {
      pieces.Encrypt(plain.data() + at, got.data() + at, piece);
      at += piece;
    }
    ASSERT_EQ(at, plain.size());
    EXPECT_EQ(Hex(got), Hex(expected)) << int(algorithm);

    // Reset must return the mode to its starting vector, so a fresh run over the whole message
    // reproduces expected.
    pieces.Reset();
    TBytes again(plain.size());
    pieces.Encrypt(plain.data(), again.data(), plain.size());
    EXPECT_EQ(again, expected);

    TCfbBlockMode back(*cipher);
    TBytes decoded(plain.size());
    // Splitting after 10 bytes cuts mid-block for both block sizes.
    back.Decrypt(expected.data(), decoded.data(), 10);
    back.Decrypt(expected.data() + 10, decoded.data() + 10, plain.size() - 10);
    EXPECT_EQ(decoded, plain);
  }
}

TEST(LibBaseCryptModes, CfbBlockModeIsFeedbackOverWholeBlocks) {
  // First block: P XOR E(E(0)); second block: P XOR E(first cipher block).
  const auto cipher = CreateBlockCipher(caRijndael, Pattern(16));
  TBytes vector(16), stream(16);
  const TBytes zero(16);
  cipher->EncryptBlock(zero.data(), vector.data());
  cipher->EncryptBlock(vector.data(), stream.data());
  const TBytes plain = Pattern(32);
  TCfbBlockMode mode(*cipher);
  TBytes out(32);
  mode.Encrypt(plain.data(), out.data(), 32);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], plain[i] ^ stream[i]);
  // stream is reused for E(first cipher block), the keystream for bytes 16..31, hence the i - 16
  // index below.
  cipher->EncryptBlock(out.data(), stream.data());
  for (int i = 16; i < 32; ++i) EXPECT_EQ(out[i], plain[i] ^ stream[i - 16]);
}

TEST(LibBaseCryptModes, EcbFillsWithElevenAndEnciphersWholeSixteenByteBlocks) {
  for (auto algorithm : {caBlowfish, caRC5, caRC6, caRijndael}) {
    const auto cipher = CreateBlockCipher(algorithm, Pattern(16));
    const TBytes plain = Pattern(17);
    // 17 bytes are padded up to 32, the next multiple of 16, whether the cipher's block is 8 or 16
    // bytes.
    const TBytes out = EcbEncrypt(*cipher, plain.data(), plain.size());
    ASSERT_EQ(out.size(), 32u);
    TBytes decoded = EcbDecrypt(*cipher, out.data(), out.size());
    TBytes expected = plain;
    expected.resize(32, kEcbFillByte);
    EXPECT_EQ(decoded, expected) << int(algorithm);

    // A length that is already a multiple of 16 gains no extra block, and zero length gives no
    // output at all.
    EXPECT_EQ(EcbEncrypt(*cipher, plain.data(), 16).size(), 16u);
    EXPECT_TRUE(EcbEncrypt(*cipher, plain.data(), 0).empty());

    // Each cipher block of a 16-byte block is enciphered, both halves with the 8-byte ciphers.
    TBytes halves(16);
    for (std::size_t at = 0; at < 16; at += cipher->BlockSize()) cipher->EncryptBlock(plain.data() + at, halves.data() + at);
    EXPECT_EQ(Hex(EcbEncrypt(*cipher, plain.data(), 16)), Hex(halves)) << int(algorithm);

    // Blocks stand alone; a cut-off last block deciphers to its head.
    TBytes twice = plain;
    // twice holds the first 16 plaintext bytes two times; since nothing chains between blocks,
    // both output halves must be identical.
    twice.resize(16);
    twice.insert(twice.end(), plain.begin(), plain.begin() + 16);
    const TBytes doubled = EcbEncrypt(*cipher, twice.data(), twice.size());
    EXPECT_TRUE(std::equal(doubled.begin(), doubled.begin() + 16, doubled.begin() + 16));
    // Only 20 of the 32 ciphertext bytes are given. The result keeps that 20-byte length, and its
    // first whole block still deciphers to the plaintext head.
    const TBytes partial = EcbDecrypt(*cipher, out.data(), 20);
    ASSERT_EQ(partial.size(), 20u);
    EXPECT_TRUE(std::equal(partial.begin(), partial.begin() + 16, plain.begin()));
  }
}
