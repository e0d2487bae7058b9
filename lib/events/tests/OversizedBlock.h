#pragma once
// A zlib block (about 260 KB) that inflates to 257 MiB of zeros, built once per
// process from one megabyte of input at a time.
#include <zlib.h>

#include <stdexcept>
#include <vector>

#include "lib/base/UFuncoes.h"

namespace sentrova::events::test {

inline const sentrova::base::TBytes& OversizedZlibBlock() {
  static const sentrova::base::TBytes block = [] {
    constexpr std::size_t kPiece = 1 << 20;
    constexpr int kPieces = 257;
    std::vector<Bytef> zeros(kPiece, 0);
    sentrova::base::TBytes out;
    std::vector<Bytef> chunk(1 << 16);
    z_stream zs{};
    if (deflateInit(&zs, Z_BEST_SPEED) != Z_OK) throw std::runtime_error("deflateInit");
    for (int i = 0; i < kPieces; ++i) {
      zs.next_in = zeros.data();
      zs.avail_in = static_cast<uInt>(zeros.size());
      const int flush = i + 1 == kPieces ? Z_FINISH : Z_NO_FLUSH;
      int rc;
      do {
        zs.next_out = chunk.data();
        zs.avail_out = static_cast<uInt>(chunk.size());
        rc = deflate(&zs, flush);
        out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - zs.avail_out));
      } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    }
    deflateEnd(&zs);
    return out;
  }();
  return block;
}

}  // namespace sentrova::events::test
