#pragma once
// The library's cipher and digest helpers (TCrypt: class methods only). This
// TCrypt is the library's; the server's cipher for stored credentials is another
// class of the same name.
//
// Digests: MD5, SHA-1, SHA-256 and SHA-512 over the bytes of a text in a chosen
// encoding, a byte array or a file; results are the raw digest or its upper-case
// hexadecimal text. No bytes give an empty result, not the digest of empty
// input. Any thread may call; calls share nothing but the digest kinds, fetched
// once each and freed by the unit's shut-down procedure.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/base/UFuncoes.h"

namespace sentrova::base {

// Used as a digest, chNone digests with MD5. Values outside -1..3 give an empty result.
enum class TCryptHashAlgorithm : std::int8_t { chNone = -1, chMD5 = 0, chSHA1 = 1, chSHA256 = 2, chSHA512 = 3 };

// The bytes of a text that are digested: UTF-8; UTF-16 little- or big-endian
// without byte-order mark; Windows-1252; 7-bit ASCII (each UTF-16 unit above 127
// becomes "?"). Values outside 0..4 give no bytes.
enum class TCryptTextEncoding : std::uint8_t { teUTF8 = 0, teUTF16LE = 1, teUTF16BE = 2, teANSI = 3, teASCII = 4 };

class TCrypt {
 public:
  TCrypt() = delete;

  // Upper-case hexadecimal digests.
  static std::string Hash(std::string_view text, TCryptHashAlgorithm algorithm, TCryptTextEncoding encoding);
  static std::string Hash(const TBytes& data, TCryptHashAlgorithm algorithm);
  // A Windows-1252 text, digested as its UTF-8 form.
  static std::string HashAnsi(std::string_view ansiText, TCryptHashAlgorithm algorithm);

  // Raw digests.
  static TBytes HashBytes(std::string_view text, TCryptHashAlgorithm algorithm, TCryptTextEncoding encoding);
  static TBytes HashBytes(const TBytes& data, TCryptHashAlgorithm algorithm);
  static TBytes HashBytes(const void* data, std::size_t size, TCryptHashAlgorithm algorithm);

  // The hexadecimal digest of the whole file, read in pieces; empty on any
  // failure and for an empty file.
  static std::string HashFile(const std::string& fileName, TCryptHashAlgorithm algorithm);

  // The bytes of text in an encoding (empty for an unknown encoding).
  static TBytes TextBytes(std::string_view text, TCryptTextEncoding encoding);
};

}  // namespace sentrova::base
