#include "server/core/Crypt.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "base/Settings.h"
#include "base/Utf.h"

namespace dossiva::server::core {
namespace {

struct TCipherCtxFree {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using TCipherCtx = std::unique_ptr<EVP_CIPHER_CTX, TCipherCtxFree>;

[[noreturn]] void Fail(const char* step) { throw std::runtime_error(std::string("Cipher failure: ") + step); }

// Wipes a buffer's contents when it leaves scope.
template <typename T>
struct TWipe {
  T& data;
  ~TWipe() {
    if (!data.empty()) OPENSSL_cleanse(data.data(), data.size() * sizeof(data[0]));
  }
};

TBytes Run(const TBytes& value, const TSafeString& passPhrase, bool encrypt) {
  if (value.empty()) return {};
  TCrypt::TKeyMaterial material;
  TCrypt::DeriveKey(passPhrase, material);
  TCipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) Fail("context");
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cfb8(), nullptr, material.Key.data(), material.IV.data(),
                        encrypt ? 1 : 0) != 1)
    Fail("init");
  TBytes out(value.size());
  // The feedback register carries over from one update to the next, so large inputs
  // can go in pieces that fit the interface's int lengths.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  std::size_t done = 0;
  while (done < value.size()) {
    const std::size_t piece = std::min(kPiece, value.size() - done);
    int written = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data() + done, &written, value.data() + done, static_cast<int>(piece)) != 1 ||
        static_cast<std::size_t>(written) != piece)
      Fail("update");
    done += piece;
  }
  int tail = 0;
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + done, &tail) != 1 || tail != 0) Fail("final");
  return out;  // the context wipes its key schedule when freed
}

}  // namespace

TCrypt::TKeyMaterial::~TKeyMaterial() {
  OPENSSL_cleanse(Key.data(), Key.size());
  OPENSSL_cleanse(IV.data(), IV.size());
}

void TCrypt::DeriveKey(const TSafeString& passPhrase, TKeyMaterial& material) {
  // The pass phrase in plain form lives only inside this function.
  std::string text = passPhrase.AsString();
  TWipe<std::string> wipeText{text};
  std::u16string utf16 = dossiva::base::Utf8ToUtf16(text);
  TWipe<std::u16string> wipeUtf16{utf16};
  TBytes bytes;
  TWipe<TBytes> wipeBytes{bytes};
  bytes.reserve(utf16.size() * 2);
  for (char16_t c : utf16) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }

  std::array<std::uint8_t, 64> digest{};
  TWipe<std::array<std::uint8_t, 64>> wipeDigest{digest};
  unsigned int digestLength = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &digestLength, EVP_sha512(), nullptr) != 1 ||
      digestLength != digest.size())
    Fail("digest");
  std::copy_n(digest.begin(), material.Key.size(), material.Key.begin());

  // The initialisation vector: a zero block enciphered under the key.
  TCipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) Fail("context");
  const std::array<std::uint8_t, 16> zero{};
  int written = 0;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, material.Key.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_EncryptUpdate(ctx.get(), material.IV.data(), &written, zero.data(), static_cast<int>(zero.size())) != 1 ||
      written != static_cast<int>(material.IV.size()))
    Fail("initialisation vector");
}

TBytes TCrypt::Encrypt(const TBytes& value, const TSafeString& passPhrase) { return Run(value, passPhrase, true); }

TBytes TCrypt::Decrypt(const TBytes& value, const TSafeString& passPhrase) { return Run(value, passPhrase, false); }

TBytes TCrypt::Encrypt(std::string_view value) { return Encrypt(TBytes(value.begin(), value.end())); }

TBytes TCrypt::Encrypt(const TBytes& value) { return Encrypt(value, dossiva::base::CipherPassPhrase()); }

TBytes TCrypt::Decrypt(const TBytes& value) { return Decrypt(value, dossiva::base::CipherPassPhrase()); }

std::string TCrypt::DecryptToString(const TBytes& value) {
  const TBytes plain = Decrypt(value);
  // Round trip through UTF-16 replaces invalid UTF-8 sequences by U+FFFD.
  return dossiva::base::Utf16ToUtf8(
      dossiva::base::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(plain.data()), plain.size())));
}

std::string TCrypt::DecryptToString(std::istream& stream) {
  stream.clear();
  stream.seekg(0, std::ios::beg);
  TBytes bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  return DecryptToString(bytes);
}

}  // namespace dossiva::server::core
