#pragma once
// The primitives under UFuncoesCrypt: the library's four block ciphers, their key
// sizing, the whole-block cipher-feedback and code-book modes, and Ed25519 signatures.
//
//  * AES (Rijndael) comes from OpenSSL's default provider, Blowfish from OpenSSL's
//    legacy provider loaded into a library context of its own (the process's default
//    context stays as it is), RC5-32/12 and RC6-32/20 are written here.
//  * 8-bit cipher feedback is the shared run of base/BlockCipher.h.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/BlockCipher.h"

namespace sentrova::base {

// Cipher kind; one byte wide. Any value but 0, 2 and 3 selects RC5.
enum class TCryptAlgorithm : std::uint8_t { caBlowfish = 0, caRC5 = 1, caRC6 = 2, caRijndael = 3 };

using TBytes = std::vector<std::uint8_t>;
using dossiva::base::TBlockCipher;

// The key length the cipher is given for a key of keySize bytes: the next size the
// cipher takes (AES 16/24/32; Blowfish 1 to 56; RC5 and RC6 0 to 255), a longer key cut
// to the largest. Shorter keys are filled up with zero bytes.
std::size_t CipherKeySize(TCryptAlgorithm algorithm, std::size_t keySize);

// A cipher of the kind keyed with the key sized as above.
std::unique_ptr<TBlockCipher> CreateBlockCipher(TCryptAlgorithm algorithm, std::span<const std::uint8_t> key);

// RC5 with 32-bit words, 12 rounds and a key of 0 to 255 bytes; 8-byte blocks.
class TRC5Cipher final : public TBlockCipher {
 public:
  explicit TRC5Cipher(std::span<const std::uint8_t> key);
  ~TRC5Cipher() override;
  std::size_t BlockSize() const override { return 8; }
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override;

 private:
  static constexpr int kRounds = 12;
  std::array<std::uint32_t, 2 * kRounds + 2> s_{};
};

// RC6 with 32-bit words, 20 rounds and a key of 0 to 255 bytes; 16-byte blocks.
class TRC6Cipher final : public TBlockCipher {
 public:
  explicit TRC6Cipher(std::span<const std::uint8_t> key);
  ~TRC6Cipher() override;
  std::size_t BlockSize() const override { return 16; }
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override;

 private:
  static constexpr int kRounds = 20;
  std::array<std::uint32_t, 2 * kRounds + 4> s_{};
};

// Blowfish from OpenSSL's legacy provider, key of 1 to 56 bytes; 8-byte blocks. Raises
// std::runtime_error when the legacy provider cannot be loaded.
class TBlowfishCipher final : public dossiva::base::TOpenSslBlockCipher {
 public:
  explicit TBlowfishCipher(std::span<const std::uint8_t> key);
};

// Cipher feedback with whole-block feedback, from the zero block enciphered under the
// key. The place inside the current block carries over from call to call, so a buffer
// enciphered in pieces gives the bytes of the whole. Reset goes back to the start.
class TCfbBlockMode {
 public:
  explicit TCfbBlockMode(TBlockCipher& cipher);
  ~TCfbBlockMode();
  TCfbBlockMode(const TCfbBlockMode&) = delete;
  TCfbBlockMode& operator=(const TCfbBlockMode&) = delete;

  void Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t size);
  void Decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t size);
  void Reset();

 private:
  void Run(const std::uint8_t* in, std::uint8_t* out, std::size_t size, bool encrypt);

  TBlockCipher& cipher_;
  std::array<std::uint8_t, TBlockCipher::kMaxBlockSize> register_{};
  std::array<std::uint8_t, TBlockCipher::kMaxBlockSize> stream_{};
  std::size_t position_ = 0;  // 0: the next byte starts a block
};

// Code book over 16-byte blocks. Encipher: the input is filled up to a multiple of 16
// with 0x0B bytes (nothing added when it is one already) and each block enciphered on
// its own; a cipher with 8-byte blocks enciphers both halves. Decipher: the output is
// as long as the input; a final partial block is filled with zero bytes before it is
// deciphered and cut back after; the fill is not removed.
inline constexpr std::size_t kEcbBlockSize = 16;
inline constexpr std::uint8_t kEcbFillByte = 0x0B;
TBytes EcbEncrypt(TBlockCipher& cipher, const std::uint8_t* data, std::size_t size);
TBytes EcbDecrypt(TBlockCipher& cipher, const std::uint8_t* data, std::size_t size);

// Ed25519 (RFC 8032). The private key is the 32-byte seed. False on any failure.
inline constexpr std::size_t kEd25519KeySize = 32;
inline constexpr std::size_t kEd25519SignatureSize = 64;
using TEd25519Key = std::array<std::uint8_t, kEd25519KeySize>;
using TEd25519Signature = std::array<std::uint8_t, kEd25519SignatureSize>;
bool Ed25519PublicKey(const TEd25519Key& seed, TEd25519Key& publicKey);
bool Ed25519Sign(const TEd25519Key& seed, std::span<const std::uint8_t> message, TEd25519Signature& signature);
bool Ed25519Verify(const TEd25519Key& publicKey, std::span<const std::uint8_t> message,
                   const TEd25519Signature& signature);

}  // namespace sentrova::base
