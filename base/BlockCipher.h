#pragma once
// Block ciphers behind one small interface, and the 8-bit cipher-feedback run shared
// by the server's credential cipher and the class library's ciphers.
//
// CFB-8 here always starts from the same vector: the all-zero block enciphered under
// the key. The output byte is the input byte XOR the first byte of the encipherment
// of the feedback register; the register then moves one byte to the left and takes
// the cipher byte at its end. Output and input have the same length.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <openssl/types.h>

namespace dossiva::base {

using TBytes = std::vector<std::uint8_t>;

class TBlockCipher {
 public:
  static constexpr std::size_t kMaxBlockSize = 16;

  virtual ~TBlockCipher() = default;
  TBlockCipher() = default;
  TBlockCipher(const TBlockCipher&) = delete;
  TBlockCipher& operator=(const TBlockCipher&) = delete;

  // Bytes per block: 8 or 16.
  virtual std::size_t BlockSize() const = 0;
  // One block from in to out (the two may be the same buffer).
  virtual void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) = 0;
  virtual void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) = 0;

  // A cipher with a CFB-8 run of its own answers true after running it over size
  // bytes from the given vector; the default answers false and the shared run is used.
  virtual bool RunCfb8(const std::uint8_t* vector, const std::uint8_t* in, std::uint8_t* out, std::size_t size,
                       bool encrypt) {
    return false;
  }
};

// The all-zero block enciphered under the cipher's key (BlockSize() bytes to out).
void ZeroBlockVector(TBlockCipher& cipher, std::uint8_t* out);

// CFB-8 from the zero-block vector over size bytes (in and out may be the same buffer).
void Cfb8Encrypt(TBlockCipher& cipher, const std::uint8_t* in, std::uint8_t* out, std::size_t size);
void Cfb8Decrypt(TBlockCipher& cipher, const std::uint8_t* in, std::uint8_t* out, std::size_t size);
TBytes Cfb8Encrypt(TBlockCipher& cipher, std::span<const std::uint8_t> data);
TBytes Cfb8Decrypt(TBlockCipher& cipher, std::span<const std::uint8_t> data);

// A block cipher of OpenSSL run one block at a time in ECB. `ecb` is an ECB algorithm
// fetched from any library context; it must outlive the object. The key length is set
// to key.size() (std::invalid_argument when the algorithm refuses it). The key schedule
// and the key copy are wiped when the object goes.
class TOpenSslBlockCipher : public TBlockCipher {
 public:
  TOpenSslBlockCipher(const EVP_CIPHER* ecb, std::span<const std::uint8_t> key);
  ~TOpenSslBlockCipher() override;

  std::size_t BlockSize() const override;
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override;

 protected:
  std::span<const std::uint8_t> Key() const;

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// AES (Rijndael with 16-byte blocks) from OpenSSL's default provider; the key is 16, 24
// or 32 bytes (std::invalid_argument otherwise). CFB-8 runs on OpenSSL's own mode.
class TAesCipher final : public TOpenSslBlockCipher {
 public:
  explicit TAesCipher(std::span<const std::uint8_t> key);

  bool RunCfb8(const std::uint8_t* vector, const std::uint8_t* in, std::uint8_t* out, std::size_t size,
               bool encrypt) override;
};

}  // namespace dossiva::base
