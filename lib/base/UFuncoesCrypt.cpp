/*
 * Computes MD5, SHA-1, SHA-256 and SHA-512 digests through OpenSSL's EVP interface, and turns text
 * into the bytes to be digested. Each public digest call maps the algorithm to a slot with Slot
 * and builds a TDigest that owns its own context. It feeds that context the bytes, in one call or,
 * for a file, in 64 KiB pieces, then finalises it. The only shared state is gDigests, the digest
 * kinds fetched on first use, which FreeDigestKinds empties at unit shut-down. Text overloads go
 * through TextBytes, and hexadecimal results through BytesToHexStr.
 */
#include "lib/base/UFuncoesCrypt.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/Utf.h"
#include "lib/base/UFileDescriptor.h"
#include "lib/base/UProcRegistry.h"

namespace sentrova::base {
namespace {

// One slot per TCryptHashAlgorithm value, -1 to 3.
constexpr std::array<const char*, 5> kDigestNames = {"MD5", "MD5", "SHA1", "SHA256", "SHA512"};
// All null at start; DigestKind fills each slot once and FreeDigestKinds empties it. The slots are
// atomic so that threads racing on first use agree on a single pointer.
std::array<std::atomic<EVP_MD*>, 5> gDigests{};

// The size of the read buffer in HashFile; it bounds memory only, and any piece size gives the
// same digest.
constexpr std::size_t kFilePiece = 64 * 1024;

int Slot(TCryptHashAlgorithm algorithm) {
  const int value = static_cast<int>(algorithm);
  // Shifts the enum into 0..4, so chNone (-1) becomes slot 0 and chSHA1 (1) becomes slot 2. Any
  // value outside -1..3 gives -1, which every caller treats as "no digest".
  return value < -1 || value > 3 ? -1 : value + 1;
}

// The digest kind, fetched on first use; a thread that loses the race to store
// it frees its own.
const EVP_MD* DigestKind(int slot) {
  auto& cached = gDigests[static_cast<std::size_t>(slot)];
  if (EVP_MD* md = cached.load(std::memory_order_acquire)) return md;
  EVP_MD* fetched = EVP_MD_fetch(nullptr, kDigestNames[static_cast<std::size_t>(slot)], nullptr);
  if (fetched == nullptr) throw std::runtime_error(std::string("Digest not available: ") + kDigestNames[static_cast<std::size_t>(slot)]);
  EVP_MD* expected = nullptr;
  // On success this thread's fetch is published. On failure, expected now holds the winner's
  // pointer, which is returned after this thread's duplicate is freed.
  if (cached.compare_exchange_strong(expected, fetched, std::memory_order_acq_rel)) return fetched;
  EVP_MD_free(fetched);
  return expected;
}

void FreeDigestKinds() {
  // Exchanging with null leaves each slot empty, so a later DigestKind would fetch again;
  // EVP_MD_free ignores null, so slots never fetched are harmless.
  for (auto& cached : gDigests) EVP_MD_free(cached.exchange(nullptr, std::memory_order_acq_rel));
}

// Registers FreeDigestKinds as the shut-down procedure, with no start-up procedure.
const TUnitProcs unitProcs(nullptr, &FreeDigestKinds);

struct TDigestCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// One digest computation with a context of its own.
class TDigest {
 public:
  // If DigestKind throws because OpenSSL lacks the digest, ctx_ is already constructed, so its
  // deleter still frees the context.
  explicit TDigest(int slot) : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex2(ctx_.get(), DigestKind(slot), nullptr) != 1)
      throw std::runtime_error("Digest could not start");
  }
  void Update(const void* data, std::size_t size) {
    // Zero-size updates are skipped, so data may be null when size is 0.
    if (size > 0 && EVP_DigestUpdate(ctx_.get(), data, size) != 1) throw std::runtime_error("Digest failed");
  }
  TBytes Final() {
    // Allocated at the largest digest size, then shrunk to the real length: 16 bytes for MD5, 64
    // for SHA-512.
    TBytes out(EVP_MAX_MD_SIZE);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), out.data(), &length) != 1) throw std::runtime_error("Digest failed");
    out.resize(length);
    return out;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, TDigestCtxFree> ctx_;
};

}  // namespace

TBytes TCrypt::TextBytes(std::string_view text, TCryptTextEncoding encoding) {
  switch (encoding) {
    case TCryptTextEncoding::teUTF8:
      return TBytes(text.begin(), text.end());
    case TCryptTextEncoding::teUTF16LE:
    case TCryptTextEncoding::teUTF16BE: {
      const bool little = encoding == TCryptTextEncoding::teUTF16LE;
      TBytes out;
      // Each UTF-16 unit becomes two bytes; for example U+00E9 gives E9 00 little-endian and 00 E9
      // big-endian, and a surrogate pair gives four bytes.
      const std::u16string units = dossiva::base::Utf8ToUtf16(text);
      out.reserve(units.size() * 2);
      for (const char16_t unit : units) {
        const auto low = static_cast<std::uint8_t>(unit & 0xFF);
        const auto high = static_cast<std::uint8_t>(unit >> 8);
        out.push_back(little ? low : high);
        out.push_back(little ? high : low);
      }
      return out;
    }
    case TCryptTextEncoding::teANSI: {
      const TAnsiString ansi = Utf8ToAnsi(text);
      return TBytes(ansi.begin(), ansi.end());
    }
    case TCryptTextEncoding::teASCII: {
      TBytes out;
      // Works per UTF-16 unit, so a character outside the BMP becomes two "?" bytes.
      for (const char16_t unit : dossiva::base::Utf8ToUtf16(text))
        out.push_back(unit < 128 ? static_cast<std::uint8_t>(unit) : static_cast<std::uint8_t>('?'));
      return out;
    }
  }
  // Reached only for an encoding value outside the enumerators.
  return {};
}

TBytes TCrypt::HashBytes(const void* data, std::size_t size, TCryptHashAlgorithm algorithm) {
  const int slot = Slot(algorithm);
  // Empty input gives an empty result rather than the digest of nothing; an unknown algorithm
  // gives empty before any context is made.
  if (size == 0 || slot < 0) return {};
  TDigest digest(slot);
  digest.Update(data, size);
  return digest.Final();
}

TBytes TCrypt::HashBytes(const TBytes& data, TCryptHashAlgorithm algorithm) {
  return HashBytes(data.data(), data.size(), algorithm);
}

TBytes TCrypt::HashBytes(std::string_view text, TCryptHashAlgorithm algorithm, TCryptTextEncoding encoding) {
  return HashBytes(TextBytes(text, encoding), algorithm);
}

std::string TCrypt::Hash(std::string_view text, TCryptHashAlgorithm algorithm, TCryptTextEncoding encoding) {
  return BytesToHexStr(HashBytes(text, algorithm, encoding));
}

std::string TCrypt::Hash(const TBytes& data, TCryptHashAlgorithm algorithm) {
  return BytesToHexStr(HashBytes(data, algorithm));
}

std::string TCrypt::HashAnsi(std::string_view ansiText, TCryptHashAlgorithm algorithm) {
  return Hash(AnsiToUtf8(ansiText), algorithm, TCryptTextEncoding::teUTF8);
}

std::string TCrypt::HashFile(const std::string& fileName, TCryptHashAlgorithm algorithm) {
  try {
    const int slot = Slot(algorithm);
    if (slot < 0) return {};
    // O_CLOEXEC keeps the descriptor out of any child process started while the file is open.
    const TFileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) return {};
    TDigest digest(slot);
    std::vector<std::uint8_t> piece(kFilePiece);
    std::size_t total = 0;
    for (;;) {
      const ssize_t n = ::read(file.Get(), piece.data(), piece.size());
      if (n < 0) {
        // A read interrupted by a signal is retried; any other read error gives an empty result.
        if (errno == EINTR) continue;
        return {};
      }
      if (n == 0) break;
      digest.Update(piece.data(), static_cast<std::size_t>(n));
      total += static_cast<std::size_t>(n);
    }
    // Zero bytes read gives empty, which matches HashBytes on empty input.
    return total == 0 ? std::string() : BytesToHexStr(digest.Final());
  } catch (...) {
    return {};
  }
}

}  // namespace sentrova::base
