#pragma once
// zlib blocks of zeros, packed a megabyte at a time so that the test never holds
// the unpacked form: one (about 260 KB) that inflates to 257 MiB, built once per
// process, and any payload followed by zeros up to a given size.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <vector>

#include "lib/base/UFuncoes.h"

namespace sentrova::events::test {

// plain followed by zero bytes up to size bytes in all, zlib-compressed.
inline sentrova::base::TBytes PackPadded(const sentrova::base::TBytes& plain, std::size_t size) {
  if (plain.size() > size) throw std::invalid_argument("payload larger than the size wanted");
  constexpr std::size_t kPiece = 1 << 20;
  const std::vector<Bytef> zeros(kPiece, 0);
  sentrova::base::TBytes out;
  std::vector<Bytef> chunk(1 << 16);
  z_stream zs{};
  if (deflateInit(&zs, Z_BEST_SPEED) != Z_OK) throw std::runtime_error("deflateInit");
  auto feed = [&](const Bytef* data, std::size_t len, int flush) {
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(len);
    int rc;
    do {
      zs.next_out = chunk.data();
      zs.avail_out = static_cast<uInt>(chunk.size());
      rc = deflate(&zs, flush);
      out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - zs.avail_out));
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  };
  feed(plain.data(), plain.size(), Z_NO_FLUSH);
  for (std::size_t left = size - plain.size(); left > 0;) {
    const std::size_t n = std::min(left, kPiece);
    left -= n;
    feed(zeros.data(), n, Z_NO_FLUSH);
  }
  feed(nullptr, 0, Z_FINISH);
  deflateEnd(&zs);
  return out;
}

inline const sentrova::base::TBytes& OversizedZlibBlock() {
  static const sentrova::base::TBytes block = PackPadded({}, std::size_t{257} << 20);
  return block;
}

}  // namespace sentrova::events::test
