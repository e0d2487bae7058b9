/*
 * Runs CFB-8 from a key-derived vector over any TBlockCipher, using one ECB block encipherment per
 * byte, and supplies OpenSSL-backed ciphers for it. Cfb8 sets the register to the enciphered zero
 * block, then asks the cipher's RunCfb8 and falls back to the byte loop when that answers false.
 * TOpenSslBlockCipher keeps an encrypting ECB context, a decrypting one made on demand, and a key
 * copy. TAesCipher picks its ECB and CFB-8 algorithms from fetched AES tables and overrides
 * RunCfb8 with OpenSSL's own CFB-8. Register and keystream buffers are wiped after each run.
 */
#include "base/BlockCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace dossiva::base {
namespace {

struct TCipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, TCipherCtxFree>;

struct TCipherFree {
  void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};
using TCipherPtr = std::unique_ptr<EVP_CIPHER, TCipherFree>;

// Every OpenSSL failure ends up here as std::runtime_error naming the step; a refused key length
// raises std::invalid_argument instead.
[[noreturn]] void Fail(const char* step) { throw std::runtime_error(std::string("AES cipher failure: ") + step); }

// The AES algorithms of one key size, fetched once from the default provider.
struct TAesAlgorithms {
  TCipherPtr ecb;
  TCipherPtr cfb8;
};

const TAesAlgorithms& AesAlgorithms(std::size_t keySize) {
  // The three static tables are all initialised on the first call, whatever the key size, and C++
  // makes that initialisation thread-safe. If a fetch throws, the static stays uninitialised and
  // the next call tries again.
  static const auto fetch = [](std::size_t bits) {
    const std::string prefix = "AES-" + std::to_string(bits);
    TAesAlgorithms a{TCipherPtr(EVP_CIPHER_fetch(nullptr, (prefix + "-ECB").c_str(), nullptr)),
                     TCipherPtr(EVP_CIPHER_fetch(nullptr, (prefix + "-CFB8").c_str(), nullptr))};
    if (!a.ecb || !a.cfb8) Fail("fetch");
    return a;
  };
  static const TAesAlgorithms aes128 = fetch(128);
  static const TAesAlgorithms aes192 = fetch(192);
  static const TAesAlgorithms aes256 = fetch(256);
  switch (keySize) {
    case 16: return aes128;
    case 24: return aes192;
    // Any size but 16 or 24 gets AES-256; TAesCipher checks its key with CheckedAesKey before this
    // is reached.
    default: return aes256;
  }
}

TCipherCtx NewEcbContext(const EVP_CIPHER* ecb, std::span<const std::uint8_t> key, bool encrypt) {
  TCipherCtx ctx(EVP_CIPHER_CTX_new());
  const int enc = encrypt ? 1 : 0;
  // The cipher is set first with no key so the key length can be changed before the key is given.
  if (!ctx || EVP_CipherInit_ex2(ctx.get(), ecb, nullptr, nullptr, enc, nullptr) != 1) Fail("init");
  if (EVP_CIPHER_CTX_get_key_length(ctx.get()) != static_cast<int>(key.size()) &&
      EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) != 1)
    throw std::invalid_argument("The cipher does not take a key of " + std::to_string(key.size()) + " bytes");
  // Padding is turned off so that each one-block update yields exactly one block, which EcbBlock
  // relies on.
  if (EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), nullptr, enc, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
    Fail("key");
  return ctx;
}

void EcbBlock(EVP_CIPHER_CTX* ctx, int blockSize, const std::uint8_t* in, std::uint8_t* out) {
  int written = 0;
  // With padding off, a one-block ECB update must write the whole block; any other count counts as
  // failure.
  if (EVP_CipherUpdate(ctx, out, &written, in, blockSize) != 1 || written != blockSize) Fail("block");
}

// The shared run: one block encipherment per byte.
void RunCfb8Bytes(TBlockCipher& cipher, std::uint8_t* reg, const std::uint8_t* in, std::uint8_t* out,
                  std::size_t size, bool encrypt) {
  const std::size_t blockSize = cipher.BlockSize();
  std::array<std::uint8_t, TBlockCipher::kMaxBlockSize> stream{};
  // Each step enciphers the register, XORs its first byte into the data, shifts the register left
  // one byte and appends the cipher byte. That byte is the output when encrypting and the input
  // when decrypting. The input is read before out[i] is written, so in and out may be the same
  // buffer.
  for (std::size_t i = 0; i < size; ++i) {
    cipher.EncryptBlock(reg, stream.data());
    const std::uint8_t input = in[i];
    const std::uint8_t output = static_cast<std::uint8_t>(input ^ stream[0]);
    out[i] = output;
    std::memmove(reg, reg + 1, blockSize - 1);
    reg[blockSize - 1] = encrypt ? output : input;
  }
  OPENSSL_cleanse(stream.data(), stream.size());
}

void Cfb8(TBlockCipher& cipher, const std::uint8_t* in, std::uint8_t* out, std::size_t size, bool encrypt) {
  // Empty input returns before any block is enciphered.
  if (size == 0) return;
  // The register is sized for the largest block; only the first BlockSize() bytes take part.
  std::array<std::uint8_t, TBlockCipher::kMaxBlockSize> reg{};
  ZeroBlockVector(cipher, reg.data());
  if (!cipher.RunCfb8(reg.data(), in, out, size, encrypt)) RunCfb8Bytes(cipher, reg.data(), in, out, size, encrypt);
  OPENSSL_cleanse(reg.data(), reg.size());
}

}  // namespace

void ZeroBlockVector(TBlockCipher& cipher, std::uint8_t* out) {
  // Sized for the largest block, so every cipher with a block of up to 16 bytes reads only zeros.
  const std::array<std::uint8_t, TBlockCipher::kMaxBlockSize> zero{};
  cipher.EncryptBlock(zero.data(), out);
}

void Cfb8Encrypt(TBlockCipher& cipher, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
  Cfb8(cipher, in, out, size, true);
}

void Cfb8Decrypt(TBlockCipher& cipher, const std::uint8_t* in, std::uint8_t* out, std::size_t size) {
  Cfb8(cipher, in, out, size, false);
}

TBytes Cfb8Encrypt(TBlockCipher& cipher, std::span<const std::uint8_t> data) {
  TBytes out(data.size());
  Cfb8(cipher, data.data(), out.data(), data.size(), true);
  return out;
}

TBytes Cfb8Decrypt(TBlockCipher& cipher, std::span<const std::uint8_t> data) {
  TBytes out(data.size());
  Cfb8(cipher, data.data(), out.data(), data.size(), false);
  return out;
}

struct TOpenSslBlockCipher::TState {
  const EVP_CIPHER* ecb = nullptr;
  int blockSize = 0;
  // The raw key is kept so the decrypting context can be built later and TAesCipher can key its
  // own CFB-8 context.
  TBytes key;
  TCipherCtx encrypt;
  TCipherCtx decrypt;  // made on first use
  ~TState() { OPENSSL_cleanse(key.data(), key.size()); }
};

TOpenSslBlockCipher::TOpenSslBlockCipher(const EVP_CIPHER* ecb, std::span<const std::uint8_t> key)
    : state_(std::make_unique<TState>()) {
  state_->ecb = ecb;
  state_->blockSize = EVP_CIPHER_get_block_size(ecb);
  // Fixed buffers elsewhere hold kMaxBlockSize bytes, so a block size outside 1 to 16 is refused
  // here.
  if (state_->blockSize <= 0 || state_->blockSize > static_cast<int>(kMaxBlockSize)) Fail("block size");
  state_->key.assign(key.begin(), key.end());
  // The encrypting context is built at once, so a refused key length throws from the constructor.
  state_->encrypt = NewEcbContext(ecb, state_->key, true);
}

TOpenSslBlockCipher::~TOpenSslBlockCipher() = default;  // freeing a context wipes its key schedule

std::size_t TOpenSslBlockCipher::BlockSize() const { return static_cast<std::size_t>(state_->blockSize); }

std::span<const std::uint8_t> TOpenSslBlockCipher::Key() const { return state_->key; }

void TOpenSslBlockCipher::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  EcbBlock(state_->encrypt.get(), state_->blockSize, in, out);
}

void TOpenSslBlockCipher::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  // Built on the first decryption only; encrypt-only users such as CFB-8 never need it.
  if (!state_->decrypt) state_->decrypt = NewEcbContext(state_->ecb, state_->key, false);
  EcbBlock(state_->decrypt.get(), state_->blockSize, in, out);
}

namespace {

std::span<const std::uint8_t> CheckedAesKey(std::span<const std::uint8_t> key) {
  if (key.size() != 16 && key.size() != 24 && key.size() != 32)
    throw std::invalid_argument("AES takes a key of 16, 24 or 32 bytes");
  return key;
}

}  // namespace

TAesCipher::TAesCipher(std::span<const std::uint8_t> key)
    : TOpenSslBlockCipher(AesAlgorithms(CheckedAesKey(key).size()).ecb.get(), key) {}

bool TAesCipher::RunCfb8(const std::uint8_t* vector, const std::uint8_t* in, std::uint8_t* out, std::size_t size,
                         bool encrypt) {
  // A fresh context is keyed per call with the given vector as IV, so consecutive calls do not
  // share feedback state.
  TCipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      EVP_CipherInit_ex2(ctx.get(), AesAlgorithms(Key().size()).cfb8.get(), Key().data(), vector, encrypt ? 1 : 0,
                         nullptr) != 1)
    Fail("init");
  // The feedback register carries over from one update to the next, so large inputs
  // go in pieces that fit the interface's int lengths.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  std::size_t done = 0;
  while (done < size) {
    // Pieces of 2^30 bytes keep each length within int. For example, 3 GiB goes as three pieces.
    const std::size_t piece = std::min(kPiece, size - done);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out + done, &written, in + done, static_cast<int>(piece)) != 1 ||
        static_cast<std::size_t>(written) != piece)
      Fail("update");
    done += piece;
  }
  int tail = 0;
  // CFB-8 is a stream mode, so finishing must add no bytes; any tail is treated as failure.
  if (EVP_CipherFinal_ex(ctx.get(), out + done, &tail) != 1 || tail != 0) Fail("final");
  return true;
}

}  // namespace dossiva::base
