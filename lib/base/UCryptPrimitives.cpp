/*
 * Implements the block ciphers, their key sizing and modes, and the Ed25519 functions declared in
 * the header. CreateBlockCipher sizes the caller's key with CipherKeySize, builds one of four
 * ciphers and wipes its copy of the key. RC5 and RC6 expand the key through one shared schedule
 * into their round-key tables. Blowfish takes its algorithm from a process-wide legacy-provider
 * holder made on first use. TCfbBlockMode and the code-book functions drive any TBlockCipher one
 * block at a time, and each Ed25519 call builds a fresh OpenSSL key and clears OpenSSL's error
 * queue on failure.
 */
#include "lib/base/UCryptPrimitives.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace sentrova::base {
namespace {

// ---------------------------------------------------------------------------
// RC5 and RC6 (32-bit words)

constexpr std::uint32_t kP32 = 0xB7E15163u;
constexpr std::uint32_t kQ32 = 0x9E3779B9u;
constexpr std::size_t kMaxRcKeySize = 255;

// Reads four bytes as a little-endian word whatever the host's byte order; Store32 writes a word
// back the same way.
std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void Store32(std::uint32_t v, std::uint8_t* p) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// Only the low five bits of the count are used, so data-dependent counts such as a + b or b work
// for any value: a count of 37 rotates like 5.
std::uint32_t Rotl(std::uint32_t v, std::uint32_t n) { return std::rotl(v, static_cast<int>(n & 31)); }
std::uint32_t Rotr(std::uint32_t v, std::uint32_t n) { return std::rotr(v, static_cast<int>(n & 31)); }

// The key schedule RC5 and RC6 share: the table from the magic constants, mixed three
// times over with the key's little-endian words.
void ExpandRcKey(std::span<const std::uint8_t> key, std::span<std::uint32_t> s) {
  // Keys from CreateBlockCipher are already cut to 255 bytes by CipherKeySize, so only a cipher
  // built directly with a longer key reaches this throw.
  if (key.size() > kMaxRcKeySize) throw std::invalid_argument("RC5 and RC6 take a key of at most 255 bytes");
  std::array<std::uint32_t, (kMaxRcKeySize + 3) / 4> l{};
  const std::size_t c = std::max<std::size_t>(1, (key.size() + 3) / 4);
  // Bytes are packed into c little-endian words, at least one: a 5-byte key gives c = 2, with l[0]
  // holding bytes 0 to 3 (byte 0 lowest) and l[1] holding byte 4; an empty key gives a single zero
  // word.
  for (std::size_t i = key.size(); i-- > 0;) l[i / 4] = (l[i / 4] << 8) + key[i];
  s[0] = kP32;
  for (std::size_t i = 1; i < s.size(); ++i) s[i] = s[i - 1] + kQ32;
  std::uint32_t a = 0, b = 0;
  std::size_t i = 0, j = 0;
  // Both indexes wrap, and the mix runs three times over the longer of the table and the key
  // words: RC5's 26-word table gives 78 steps and RC6's 44-word table gives 132 for any key of up
  // to 255 bytes.
  for (std::size_t k = 0; k < 3 * std::max(s.size(), c); ++k) {
    a = s[i] = Rotl(s[i] + a + b, 3);
    b = l[j] = Rotl(l[j] + a + b, a + b);
    i = (i + 1) % s.size();
    j = (j + 1) % c;
  }
  // OPENSSL_cleanse is not removed as a dead store, so the key words do not stay behind on the
  // stack.
  OPENSSL_cleanse(l.data(), sizeof(l));
}

// ---------------------------------------------------------------------------
// Blowfish from the legacy provider, in a library context of its own

struct TLibCtxFree {
  void operator()(OSSL_LIB_CTX* ctx) const { OSSL_LIB_CTX_free(ctx); }
};
struct TProviderUnload {
  void operator()(OSSL_PROVIDER* provider) const { OSSL_PROVIDER_unload(provider); }
};
struct TCipherFree {
  void operator()(EVP_CIPHER* cipher) const { EVP_CIPHER_free(cipher); }
};

class TLegacyBlowfish {
 public:
  // Each step runs only when the one before produced a result: a new context, the legacy provider
  // loaded into it, then BF-ECB fetched from it. On any failure the error queue is cleared and the
  // constructor throws, and members already made are released by their deleters.
  TLegacyBlowfish() : context_(OSSL_LIB_CTX_new()) {
    if (context_) provider_.reset(OSSL_PROVIDER_load(context_.get(), "legacy"));
    if (provider_) ecb_.reset(EVP_CIPHER_fetch(context_.get(), "BF-ECB", nullptr));
    if (!ecb_) {
      ERR_clear_error();
      throw std::runtime_error("Blowfish is not available: OpenSSL's legacy provider could not be loaded");
    }
  }
  const EVP_CIPHER* Ecb() const { return ecb_.get(); }

 private:
  // Freed in reverse order: the algorithm, the provider, the context.
  std::unique_ptr<OSSL_LIB_CTX, TLibCtxFree> context_;
  std::unique_ptr<OSSL_PROVIDER, TProviderUnload> provider_;
  std::unique_ptr<EVP_CIPHER, TCipherFree> ecb_;
};

// One holder serves every TBlowfishCipher and lives until the program exits, so the returned
// algorithm stays valid for as long as any cipher uses it.
const EVP_CIPHER* BlowfishEcb() {
  static const TLegacyBlowfish legacy;  // a failed load is tried again on the next use
  return legacy.Ecb();
}

constexpr std::size_t kMaxBlowfishKeySize = 56;

// ---------------------------------------------------------------------------
// Ed25519

struct TPkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using TPkey = std::unique_ptr<EVP_PKEY, TPkeyFree>;
struct TMdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using TMdCtx = std::unique_ptr<EVP_MD_CTX, TMdCtxFree>;

// A valid pointer for an empty message.
const std::uint8_t* MessageData(std::span<const std::uint8_t> message) {
  static const std::uint8_t empty = 0;
  return message.empty() ? &empty : message.data();
}

// Clears OpenSSL's per-thread error queue so a failed call leaves no entries for later OpenSSL
// users, and yields false so callers can end with return Failed().
bool Failed() {
  ERR_clear_error();
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Key sizes and the factory

std::size_t CipherKeySize(TCryptAlgorithm algorithm, std::size_t keySize) {
  switch (algorithm) {
    // AES rounds up to the next size it takes: 0 or 10 bytes give 16, 20 give 24, and anything
    // over 24 gives 32, so a 40-byte key is cut to 32.
    case TCryptAlgorithm::caRijndael: return keySize <= 16 ? 16 : keySize <= 24 ? 24 : 32;
    // An empty Blowfish key becomes one zero byte, and a 60-byte key is cut to 56.
    case TCryptAlgorithm::caBlowfish: return std::clamp<std::size_t>(keySize, 1, kMaxBlowfishKeySize);
    // Any other value: an RC5 or RC6 key of 300 bytes is cut to 255, and an empty key stays empty.
    default: return std::min(keySize, kMaxRcKeySize);  // RC5 and RC6
  }
}

std::unique_ptr<TBlockCipher> CreateBlockCipher(TCryptAlgorithm algorithm, std::span<const std::uint8_t> key) {
  // The copy is zero-filled first, so a short key ends in zero bytes, and at most sized.size()
  // bytes are copied, which cuts a long key.
  TBytes sized(CipherKeySize(algorithm, key.size()), 0);
  std::copy_n(key.begin(), std::min(key.size(), sized.size()), sized.begin());
  std::unique_ptr<TBlockCipher> cipher;
  try {
    switch (algorithm) {
      case TCryptAlgorithm::caBlowfish: cipher = std::make_unique<TBlowfishCipher>(sized); break;
      case TCryptAlgorithm::caRC6: cipher = std::make_unique<TRC6Cipher>(sized); break;
      case TCryptAlgorithm::caRijndael: cipher = std::make_unique<dossiva::base::TAesCipher>(sized); break;
      default: cipher = std::make_unique<TRC5Cipher>(sized); break;
    }
  } catch (...) {
    OPENSSL_cleanse(sized.data(), sized.size());
    throw;
  }
  OPENSSL_cleanse(sized.data(), sized.size());
  return cipher;
}

// ---------------------------------------------------------------------------
// RC5-32/12

TRC5Cipher::TRC5Cipher(std::span<const std::uint8_t> key) { ExpandRcKey(key, s_); }

TRC5Cipher::~TRC5Cipher() { OPENSSL_cleanse(s_.data(), sizeof(s_)); }

// A and B are whitened with s_[0] and s_[1]. Each of the 12 rounds XORs one half into the other,
// rotates it by the other half's low five bits and adds a round key, using s_[2] through s_[25].
void TRC5Cipher::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  std::uint32_t a = Load32(in) + s_[0];
  std::uint32_t b = Load32(in + 4) + s_[1];
  for (int i = 1; i <= kRounds; ++i) {
    a = Rotl(a ^ b, b) + s_[2 * i];
    b = Rotl(b ^ a, a) + s_[2 * i + 1];
  }
  Store32(a, out);
  Store32(b, out + 4);
}

// Undoes the rounds from the last to the first, each step subtracting the round key, rotating
// right by the same count and XORing. The whitening keys come off at the end.
void TRC5Cipher::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  std::uint32_t a = Load32(in);
  std::uint32_t b = Load32(in + 4);
  for (int i = kRounds; i >= 1; --i) {
    b = Rotr(b - s_[2 * i + 1], a) ^ a;
    a = Rotr(a - s_[2 * i], b) ^ b;
  }
  Store32(a - s_[0], out);
  Store32(b - s_[1], out + 4);
}

// ---------------------------------------------------------------------------
// RC6-32/20

TRC6Cipher::TRC6Cipher(std::span<const std::uint8_t> key) { ExpandRcKey(key, s_); }

TRC6Cipher::~TRC6Cipher() { OPENSSL_cleanse(s_.data(), sizeof(s_)); }

void TRC6Cipher::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  std::uint32_t a = Load32(in), b = Load32(in + 4), c = Load32(in + 8), d = Load32(in + 12);
  b += s_[0];
  d += s_[1];
  for (int i = 1; i <= kRounds; ++i) {
    // t and u come from b and d as x*(2x+1) mod 2^32, rotated left by 5. Each is XORed into one of
    // a and c and sets the other's rotation count.
    const std::uint32_t t = Rotl(b * (2 * b + 1), 5);
    const std::uint32_t u = Rotl(d * (2 * d + 1), 5);
    a = Rotl(a ^ t, u) + s_[2 * i];
    c = Rotl(c ^ u, t) + s_[2 * i + 1];
    // The words turn one place, so (a,b,c,d) becomes (b,c,d,a). The 20 rounds use s_[2] to s_[41],
    // and s_[42] and s_[43] whiten a and c after the last round.
    const std::uint32_t first = a;
    a = b;
    b = c;
    c = d;
    d = first;
  }
  a += s_[2 * kRounds + 2];
  c += s_[2 * kRounds + 3];
  Store32(a, out);
  Store32(b, out + 4);
  Store32(c, out + 8);
  Store32(d, out + 12);
}

void TRC6Cipher::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  std::uint32_t a = Load32(in), b = Load32(in + 4), c = Load32(in + 8), d = Load32(in + 12);
  c -= s_[2 * kRounds + 3];
  a -= s_[2 * kRounds + 2];
  for (int i = kRounds; i >= 1; --i) {
    // Each round first undoes the turn of the words, so b and d again hold the values that
    // produced t and u during encryption, and recomputing them gives the same counts.
    const std::uint32_t last = d;
    d = c;
    c = b;
    b = a;
    a = last;
    const std::uint32_t u = Rotl(d * (2 * d + 1), 5);
    const std::uint32_t t = Rotl(b * (2 * b + 1), 5);
    c = Rotr(c - s_[2 * i + 1], t) ^ u;
    a = Rotr(a - s_[2 * i], u) ^ t;
  }
  d -= s_[1];
  b -= s_[0];
  Store32(a, out);
  Store32(b, out + 4);
  Store32(c, out + 8);
  Store32(d, out + 12);
}

// ---------------------------------------------------------------------------
// Blowfish

TBlowfishCipher::TBlowfishCipher(std::span<const std::uint8_t> key) : TOpenSslBlockCipher(BlowfishEcb(), key) {}

// ---------------------------------------------------------------------------
// Whole-block cipher feedback

TCfbBlockMode::TCfbBlockMode(TBlockCipher& cipher) : cipher_(cipher) { Reset(); }

// Wipes the feedback register and the keystream block so no stream bytes remain after the mode is
// gone.
TCfbBlockMode::~TCfbBlockMode() {
  OPENSSL_cleanse(register_.data(), register_.size());
  OPENSSL_cleanse(stream_.data(), stream_.size());
}

void TCfbBlockMode::Reset() {
  dossiva::base::ZeroBlockVector(cipher_, register_.data());
  position_ = 0;
}

void TCfbBlockMode::Encrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t size) { Run(in, out, size, true); }

void TCfbBlockMode::Decrypt(const std::uint8_t* in, std::uint8_t* out, std::size_t size) { Run(in, out, size, false); }

void TCfbBlockMode::Run(const std::uint8_t* in, std::uint8_t* out, std::size_t size, bool encrypt) {
  const std::size_t blockSize = cipher_.BlockSize();
  for (std::size_t i = 0; i < size; ++i) {
    // A keystream block is made only at a block boundary, from the register holding the previous
    // block's ciphertext. With an 8-byte cipher, a 3-byte call leaves position_ at 3; a following
    // 10-byte call uses stream bytes 3 to 7, then enciphers the register for its last 5 bytes.
    if (position_ == 0) cipher_.EncryptBlock(register_.data(), stream_.data());
    const std::uint8_t input = in[i];
    // Both directions store the ciphertext byte (output when enciphering, input when deciphering),
    // so both sides keep the same register. stream_ already holds this block's keystream, so
    // overwriting register_ does not disturb it.
    const std::uint8_t output = static_cast<std::uint8_t>(input ^ stream_[position_]);
    out[i] = output;
    // The register becomes the cipher block once the block is complete.
    register_[position_] = encrypt ? output : input;
    if (++position_ == blockSize) position_ = 0;
  }
}

// ---------------------------------------------------------------------------
// Code book over 16-byte blocks

namespace {

// Works in place, one cipher block at a time, and expects size to be a multiple of the cipher's
// block size; both callers pad to 16.
void EcbBlocks(TBlockCipher& cipher, std::uint8_t* data, std::size_t size, bool encrypt) {
  const std::size_t blockSize = cipher.BlockSize();
  for (std::size_t at = 0; at < size; at += blockSize)
    encrypt ? cipher.EncryptBlock(data + at, data + at) : cipher.DecryptBlock(data + at, data + at);
}

}  // namespace

TBytes EcbEncrypt(TBlockCipher& cipher, const std::uint8_t* data, std::size_t size) {
  // Rounds up to a multiple of 16: 20 bytes become 32 with 12 fill bytes, 16 stay 16, and 0 gives
  // an empty result without calling the cipher. The copy is skipped for size 0.
  const std::size_t padded = (size + kEcbBlockSize - 1) / kEcbBlockSize * kEcbBlockSize;
  TBytes out(padded, kEcbFillByte);
  if (size > 0) std::memcpy(out.data(), data, size);
  EcbBlocks(cipher, out.data(), out.size(), true);
  return out;
}

TBytes EcbDecrypt(TBlockCipher& cipher, const std::uint8_t* data, std::size_t size) {
  // A 20-byte input is padded with zeros to 32, both blocks are deciphered, and the first 20 bytes
  // are returned.
  const std::size_t padded = (size + kEcbBlockSize - 1) / kEcbBlockSize * kEcbBlockSize;
  TBytes out(padded, 0);
  if (size > 0) std::memcpy(out.data(), data, size);
  EcbBlocks(cipher, out.data(), out.size(), false);
  out.resize(size);
  return out;
}

// ---------------------------------------------------------------------------
// Ed25519

bool Ed25519PublicKey(const TEd25519Key& seed, TEd25519Key& publicKey) {
  // A null library context selects OpenSSL's default one. length starts at the buffer size and
  // must come back unchanged, so a shorter key output counts as failure.
  const TPkey key(EVP_PKEY_new_raw_private_key_ex(nullptr, "ED25519", nullptr, seed.data(), seed.size()));
  std::size_t length = publicKey.size();
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &length) != 1 || length != publicKey.size())
    return Failed();
  return true;
}

bool Ed25519Sign(const TEd25519Key& seed, std::span<const std::uint8_t> message, TEd25519Signature& signature) {
  const TPkey key(EVP_PKEY_new_raw_private_key_ex(nullptr, "ED25519", nullptr, seed.data(), seed.size()));
  const TMdCtx ctx(EVP_MD_CTX_new());
  std::size_t length = signature.size();
  // Ed25519 takes no separate digest, so the digest name is null and the whole message goes
  // through one EVP_DigestSign call; the signature must come back 64 bytes long.
  if (!key || !ctx || EVP_DigestSignInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, key.get(), nullptr) != 1 ||
      EVP_DigestSign(ctx.get(), signature.data(), &length, MessageData(message), message.size()) != 1 ||
      length != signature.size())
    return Failed();
  return true;
}

bool Ed25519Verify(const TEd25519Key& publicKey, std::span<const std::uint8_t> message,
                   const TEd25519Signature& signature) {
  const TPkey key(EVP_PKEY_new_raw_public_key_ex(nullptr, "ED25519", nullptr, publicKey.data(), publicKey.size()));
  const TMdCtx ctx(EVP_MD_CTX_new());
  if (!key || !ctx ||
      EVP_DigestVerifyInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, key.get(), nullptr) != 1 ||
      EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), MessageData(message), message.size()) != 1)
    return Failed();
  return true;
}

}  // namespace sentrova::base
