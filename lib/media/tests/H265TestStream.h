#pragma once
// Test-side H.265 writer: NAL units with two-byte headers, and the parameter
// sets and slice headers the record and parser tests need. Slice data after the
// header is filler, as the parser never reads it.
#include <cstdint>
#include <functional>
#include <vector>

#include "lib/media/tests/H264TestStream.h"

namespace sentrova::media::testing {

// 00 00 00 01 (or 00 00 01), the two header bytes and the payload with
// emulation prevention.
inline TByteVector Nal265(int type, const TByteVector& payload, int layer = 0, bool longStartCode = true) {
  const int header = (type << 9) | (layer << 3) | 1;
  TByteVector out = longStartCode ? TByteVector{0, 0, 0, 1} : TByteVector{0, 0, 1};
  out.push_back(static_cast<std::uint8_t>(header >> 8));
  out.push_back(static_cast<std::uint8_t>(header & 0xFF));
  int zeros = 0;
  for (const std::uint8_t b : payload) {
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

// The payload of a unit as its record's Parse takes it (header on, no start code).
inline TByteVector Unit(const TByteVector& nal) {
  const std::size_t skip = nal[2] == 1 ? 3 : 4;
  return TByteVector(nal.begin() + static_cast<std::ptrdiff_t>(skip), nal.end());
}

inline void WriteProfileTierLevel(TBitWriter& w, int maxSubLayers) {
  w.Bits(0, 2);
  w.Bit(0);
  w.Bits(1, 5);               // Main
  w.Bits(0x60000000u, 32);    // compatible with 1 and 2
  w.Bits(0, 16);
  w.Bits(0, 32);
  w.Bits(93, 8);  // level 3.1
  for (int i = 0; i < maxSubLayers - 1; ++i) w.Bits(0, 2);
  if (maxSubLayers > 1)
    for (int i = maxSubLayers - 1; i < 8; ++i) w.Bits(0, 2);
}

struct TVpsFields {
  int Id = 0;
  int Reserved3 = 3;
  int MaxSubLayersMinus1 = 0;
};

inline TByteVector MakeVps(const TVpsFields& f = {}) {
  TBitWriter w;
  w.Bits(f.Id, 4);
  w.Bits(f.Reserved3, 2);
  w.Bits(0, 6);
  w.Bits(f.MaxSubLayersMinus1, 3);
  w.Bit(1);
  w.Bits(0xFFFF, 16);
  WriteProfileTierLevel(w, f.MaxSubLayersMinus1 + 1);
  w.Bit(0);  // ordering for the last sub-layer only
  w.UE(4);
  w.UE(2);
  w.UE(0);
  w.Bits(0, 6);  // vps_max_layer_id
  w.UE(0);       // one layer set
  w.Bit(0);      // no timing
  w.Bit(0);      // no extension
  w.Trailing();
  return Nal265(32, w.Bytes());
}

struct TSps265Fields {
  int VpsId = 0;
  int Id = 0;
  int ChromaFormatIdc = 1;
  std::uint64_t Width = 160;
  std::uint64_t Height = 96;
  bool ConfWindow = false;
  std::uint64_t ConfLeft = 0, ConfRight = 0, ConfTop = 0, ConfBottom = 0;  // chroma units
  std::uint64_t BitDepthMinus8 = 0, BitDepthChromaMinus8 = 0;
  std::uint64_t Log2MinCbMinus3 = 0;
  std::uint64_t Log2DiffMaxMinCb = 2;  // CTBs of 32
  std::uint64_t Log2MinTbMinus2 = 0;
  std::uint64_t Log2DiffMaxMinTb = 3;
  // Writes num_short_term_ref_pic_sets and the sets; none by default.
  std::function<void(TBitWriter&)> ShortTermSets;
  bool Vui = false;
  int AspectRatioIdc = 1;
};

inline TByteVector MakeSps(const TSps265Fields& f = {}) {
  TBitWriter w;
  w.Bits(f.VpsId, 4);
  w.Bits(0, 3);
  w.Bit(1);
  WriteProfileTierLevel(w, 1);
  w.UE(f.Id);
  w.UE(f.ChromaFormatIdc);
  if (f.ChromaFormatIdc == 3) w.Bit(0);
  w.UE(f.Width);
  w.UE(f.Height);
  w.Bit(f.ConfWindow);
  if (f.ConfWindow) {
    w.UE(f.ConfLeft);
    w.UE(f.ConfRight);
    w.UE(f.ConfTop);
    w.UE(f.ConfBottom);
  }
  w.UE(f.BitDepthMinus8);
  w.UE(f.BitDepthChromaMinus8);
  w.UE(4);  // log2_max_pic_order_cnt_lsb_minus4
  w.Bit(1);
  w.UE(4);
  w.UE(2);
  w.UE(0);
  w.UE(f.Log2MinCbMinus3);
  w.UE(f.Log2DiffMaxMinCb);
  w.UE(f.Log2MinTbMinus2);
  w.UE(f.Log2DiffMaxMinTb);
  w.UE(0);
  w.UE(0);
  w.Bit(0);  // scaling lists
  w.Bit(1);  // amp
  w.Bit(1);  // sao
  w.Bit(0);  // pcm
  if (f.ShortTermSets)
    f.ShortTermSets(w);
  else
    w.UE(0);
  w.Bit(0);  // long-term
  w.Bit(1);
  w.Bit(1);
  w.Bit(f.Vui);
  if (f.Vui) {
    w.Bit(1);
    w.Bits(f.AspectRatioIdc, 8);
    if (f.AspectRatioIdc <= 16) w.Bits(0, 9);  // the remaining VUI flags, all clear
  }
  w.Bit(0);  // sps_extension_present_flag
  w.Trailing();
  return Nal265(33, w.Bytes());
}

struct TPps265Fields {
  int Id = 0;
  int SpsId = 0;
  std::int64_t CbQpOffset = 0;
  bool Tiles = false;
  std::uint64_t TileColumnsMinus1 = 0, TileRowsMinus1 = 0;
  std::int64_t BetaOffsetDiv2 = 0;
  bool DependentSlices = false;
};

inline TByteVector MakePps(const TPps265Fields& f = {}) {
  TBitWriter w;
  w.UE(f.Id);
  w.UE(f.SpsId);
  w.Bit(f.DependentSlices);
  w.Bit(0);
  w.Bits(0, 3);
  w.Bit(0);
  w.Bit(0);
  w.UE(0);
  w.UE(0);
  w.SE(0);
  w.Bit(0);
  w.Bit(0);
  w.Bit(0);  // cu_qp_delta
  w.SE(f.CbQpOffset);
  w.SE(0);
  w.Bits(0, 4);
  w.Bit(f.Tiles);
  w.Bit(0);
  if (f.Tiles) {
    w.UE(f.TileColumnsMinus1);
    w.UE(f.TileRowsMinus1);
    w.Bit(1);  // uniform
    w.Bit(1);
  }
  w.Bit(1);
  w.Bit(1);  // deblocking control
  w.Bit(0);
  w.Bit(0);
  w.SE(f.BetaOffsetDiv2);
  w.SE(0);
  w.Bit(0);
  w.Bit(0);
  w.UE(0);
  w.Bit(0);
  w.Bit(0);
  w.Trailing();
  return Nal265(34, w.Bytes());
}

struct TSlice265Fields {
  int NalType = 1;  // TRAIL_R
  bool First = true;
  std::uint64_t PpsId = 0;
  std::uint64_t Address = 0;
  int AddressBits = 4;  // ceil(log2(CTBs)) of the SPS in use: 15 CTBs by default
  std::uint64_t SliceType = 1;
  int Layer = 0;
};

inline TByteVector MakeSlice(const TSlice265Fields& f = {}) {
  TBitWriter w;
  w.Bit(f.First);
  if (f.NalType >= 16 && f.NalType <= 23) w.Bit(0);
  w.UE(f.PpsId);
  if (!f.First) w.Bits(f.Address, f.AddressBits);
  w.UE(f.SliceType);
  w.Trailing();
  TByteVector payload = w.Bytes();
  payload.insert(payload.end(), 12, 0xA5);
  return Nal265(f.NalType, payload, f.Layer);
}

}  // namespace sentrova::media::testing
