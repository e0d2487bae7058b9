/*
 * Builds H.264 byte streams for tests from the bits up. TBitWriter packs fixed-width fields, most
 * significant bit first, and Exp-Golomb codes into bytes. SpsPayload, Pps and Slice fill a writer
 * and close it with the stop bit, and Nal wraps the result in a start code, a header byte and
 * emulation-prevention bytes. The defaults are meant to agree across structures: the SPS's
 * log2_max_frame_num (4) and log2_max_pic_order_cnt_lsb (6) match TSliceFields' FrameNumBits and
 * PocLsbBits. A test that changes one side must change the other, as nothing checks the pair.
 */
#pragma once
// Test-side H.264 writer: bit fields and Exp-Golomb codes, NAL units with
// emulation prevention, and the few parameter sets and slice headers the parser
// tests need. The slice data after the header is filler, as the parsers never
// read it.
#include <cstdint>
#include <string>
#include <vector>

namespace sentrova::media::testing {

using TByteVector = std::vector<std::uint8_t>;

// Bytes grow as bits arrive; used_ counts the bits already taken in the last byte, and 0 means the
// next bit opens a new byte.
class TBitWriter {
 public:
  // Writes the low count bits of value, most significant first, so Bits(5, 4) gives 0101; a count
  // of 0 writes nothing, which UE relies on for value 0.
  void Bits(std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit(static_cast<unsigned>((value >> i) & 1));
  }
  void Bit(unsigned bit) {
    if (used_ == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> used_);
    used_ = (used_ + 1) % 8;
  }
  // ue(v): code = value + 1 is written in floor(log2(code)) + 1 bits after one zero fewer; value 3
  // gives code 4 = 100, bits = 2, written as 00100, and value 0 gives the single bit 1.
  void UE(std::uint64_t value) {
    const std::uint64_t code = value + 1;
    int bits = 0;
    while ((code >> bits) > 1) ++bits;
    Bits(0, bits);
    Bits(code, bits + 1);
  }
  // Positive v maps to 2v - 1 and zero or negative v to -2v, so 2 becomes ue 3 and -3 becomes ue
  // 6.
  void SE(std::int64_t value) { UE(value <= 0 ? static_cast<std::uint64_t>(-2 * value) : 2 * value - 1); }
  // rbsp_trailing_bits.
  void Trailing() {
    // The stop bit, then zeros up to the byte boundary; when the stop bit fills a byte, no zeros
    // follow.
    Bit(1);
    while (used_ != 0) Bit(0);
  }
  const TByteVector& Bytes() const { return bytes_; }

 private:
  TByteVector bytes_;
  int used_ = 0;
};

// A NAL unit: 00 00 00 01 (or 00 00 01), the header byte and the payload with
// emulation-prevention bytes put in.
inline TByteVector Nal(std::uint8_t header, const TByteVector& payload, bool longStartCode = true) {
  TByteVector out = longStartCode ? TByteVector{0, 0, 0, 1} : TByteVector{0, 0, 1};
  out.push_back(header);
  int zeros = 0;
  for (const std::uint8_t b : payload) {
    // After two zero bytes, any byte from 0 to 3 gets a 03 in front and the count restarts; 00 00
    // 01 becomes 00 00 03 01, and 00 00 00 00 becomes 00 00 03 00 00.
    if (zeros >= 2 && b <= 3) {
      out.push_back(3);
      zeros = 0;
    }
    out.push_back(b);
    zeros = b == 0 ? zeros + 1 : 0;
  }
  return out;
}

inline void Append(TByteVector& to, const TByteVector& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// The defaults describe a profile 66 stream of 10 x 8 macroblocks (160 x 128 luma samples with
// frame_mbs_only), a 4-bit frame_num and 6-bit POC LSBs.
struct TSpsFields {
  int ProfileIdc = 66;
  int LevelIdc = 30;
  std::uint64_t Id = 0;
  std::uint64_t ChromaFormatIdc = 1;  // written for the profiles that carry it
  bool ScalingMatrix = false;
  // Each delta is written as se(v) as given; when the vector is empty, list 0 gets the same flat
  // zeros as the other lists.
  std::vector<std::int64_t> ScalingDeltas;  // the deltas of the first list, when present
  std::uint64_t Log2MaxFrameNumMinus4 = 0;
  std::uint64_t PocType = 0;
  std::uint64_t Log2MaxPocLsbMinus4 = 2;
  std::uint64_t WidthInMbsMinus1 = 9;
  std::uint64_t HeightInMapUnitsMinus1 = 7;
  bool FrameMbsOnly = true;
  bool Crop = false;
  std::uint64_t CropLeft = 0, CropRight = 0, CropTop = 0, CropBottom = 0;
  bool Vui = false;
  bool AspectRatio = false;
  int AspectRatioIdc = 0;
  int SarWidth = 0, SarHeight = 0;
  bool Timing = false;
  std::uint32_t NumUnitsInTick = 1, TimeScale = 50;
};

// Writes seq_parameter_set_data in order; the fields no test varies are constants: constraint
// flags 0, 8-bit depths, one reference frame, no frame_num gaps, direct_8x8_inference on.
inline TByteVector SpsPayload(const TSpsFields& f) {
  TBitWriter w;
  w.Bits(f.ProfileIdc, 8);
  w.Bits(0, 8);
  w.Bits(f.LevelIdc, 8);
  w.UE(f.Id);
  // Only these profile_idc values carry the chroma, bit-depth and scaling-matrix fields; for any
  // other profile, ChromaFormatIdc and ScalingMatrix are not written.
  if (f.ProfileIdc == 100 || f.ProfileIdc == 110 || f.ProfileIdc == 122 || f.ProfileIdc == 244 ||
      f.ProfileIdc == 44 || f.ProfileIdc == 144) {
    w.UE(f.ChromaFormatIdc);
    if (f.ChromaFormatIdc == 3) w.Bit(0);
    w.UE(0);
    w.UE(0);
    w.Bit(0);
    w.Bit(f.ScalingMatrix);
    if (f.ScalingMatrix) {
      const int lists = f.ChromaFormatIdc == 3 ? 12 : 8;
      for (int i = 0; i < lists; ++i) {
        w.Bit(1);
        // List 0 from the given deltas; the others all 8: one delta of 0 and 15 or
        // 63 more, so every entry is read.
        if (i == 0 && !f.ScalingDeltas.empty()) {
          for (const auto d : f.ScalingDeltas) w.SE(d);
        } else {
          for (int j = 0; j < (i < 6 ? 16 : 64); ++j) w.SE(0);
        }
      }
    }
  }
  w.UE(f.Log2MaxFrameNumMinus4);
  w.UE(f.PocType);
  if (f.PocType == 0) w.UE(f.Log2MaxPocLsbMinus4);
  // POC type 1 gets a fixed cycle of one reference frame with offset -3.
  if (f.PocType == 1) {
    w.Bit(0);  // delta_pic_order_always_zero_flag
    w.SE(0);
    w.SE(0);
    w.UE(1);
    w.SE(-3);
  }
  w.UE(1);  // max_num_ref_frames
  w.Bit(0);
  w.UE(f.WidthInMbsMinus1);
  w.UE(f.HeightInMapUnitsMinus1);
  w.Bit(f.FrameMbsOnly);
  // mb_adaptive_frame_field_flag is present only when frame_mbs_only is 0.
  if (!f.FrameMbsOnly) w.Bit(0);
  w.Bit(1);
  w.Bit(f.Crop);
  if (f.Crop) {
    w.UE(f.CropLeft);
    w.UE(f.CropRight);
    w.UE(f.CropTop);
    w.UE(f.CropBottom);
  }
  w.Bit(f.Vui);
  if (f.Vui) {
    w.Bit(f.AspectRatio);
    if (f.AspectRatio) {
      w.Bits(f.AspectRatioIdc, 8);
      // 255 (Extended_SAR) is the only aspect_ratio_idc followed by an explicit width and height.
      if (f.AspectRatioIdc == 255) {
        w.Bits(f.SarWidth, 16);
        w.Bits(f.SarHeight, 16);
      }
    }
    w.Bit(0);
    w.Bit(0);
    w.Bit(0);
    w.Bit(f.Timing);
    if (f.Timing) {
      w.Bits(f.NumUnitsInTick, 32);
      w.Bits(f.TimeScale, 32);
      // fixed_frame_rate_flag.
      w.Bit(1);
    }
    // No HRD parameters, pic_struct or bitstream restriction, so no further VUI fields follow.
    w.Bit(0);
    w.Bit(0);
    w.Bit(0);
    w.Bit(0);
  }
  w.Trailing();
  return w.Bytes();
}

// 0x67 is nal_ref_idc 3 with type 7; the 0x68 in Pps is the same idc with type 8.
inline TByteVector Sps(const TSpsFields& f = {}) { return Nal(0x67, SpsPayload(f)); }

// Writes a CAVLC PPS with one slice group, QP offsets of 0 and deblocking control present; only
// the two ids and bottom_field_pic_order_in_frame_present vary.
inline TByteVector Pps(std::uint64_t id = 0, std::uint64_t spsId = 0, bool bottomFieldPicOrder = false) {
  TBitWriter w;
  w.UE(id);
  w.UE(spsId);
  w.Bit(0);
  w.Bit(bottomFieldPicOrder);
  w.UE(0);  // num_slice_groups_minus1
  w.UE(0);
  w.UE(0);
  w.Bit(0);
  w.Bits(0, 2);
  w.SE(0);
  w.SE(0);
  w.SE(0);
  w.Bit(1);
  w.Bit(0);
  w.Bit(0);
  w.Trailing();
  return Nal(0x68, w.Bytes());
}

struct TSliceFields {
  bool Idr = false;
  int NalRefIdc = 3;
  std::uint64_t FirstMb = 0;
  std::uint64_t SliceType = 7;  // I
  std::uint64_t PpsId = 0;
  std::uint64_t FrameNum = 0;
  int FrameNumBits = 4;  // log2_max_frame_num of the SPS
  bool FrameMbsOnly = true;
  bool FieldPic = false;
  bool BottomField = false;
  std::uint64_t IdrPicId = 0;
  std::uint64_t PocLsb = 0;
  int PocLsbBits = 6;  // log2_max_pic_order_cnt_lsb of the SPS (type 0)
  int FillerBytes = 40;
};

// Writes the slice header only up to pic_order_cnt_lsb, so a parser reads it correctly only when
// FrameNumBits and PocLsbBits match the SPS it was given; PocLsb is always written, which fits POC
// type 0.
inline TByteVector Slice(const TSliceFields& f) {
  TBitWriter w;
  w.UE(f.FirstMb);
  w.UE(f.SliceType);
  w.UE(f.PpsId);
  w.Bits(f.FrameNum, f.FrameNumBits);
  if (!f.FrameMbsOnly) {
    w.Bit(f.FieldPic);
    if (f.FieldPic) w.Bit(f.BottomField);
  }
  if (f.Idr) w.UE(f.IdrPicId);
  w.Bits(f.PocLsb, f.PocLsbBits);
  // 0xA5 is above 3, so the filler itself never adds emulation-prevention bytes.
  for (int i = 0; i < f.FillerBytes; ++i) w.Bits(0xA5, 8);
  w.Trailing();
  // nal_ref_idc goes in bits 5 and 6, and the type is 5 (IDR) or 1; the defaults give 0x65 for an
  // IDR and 0x61 otherwise.
  const auto header = static_cast<std::uint8_t>(f.NalRefIdc << 5 | (f.Idr ? 5 : 1));
  return Nal(header, w.Bytes());
}

// Each int keeps only its low 8 bits, so 256 becomes 0 and -1 becomes 0xFF.
inline TByteVector Bytes(std::initializer_list<int> values) {
  TByteVector out;
  for (const int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

}  // namespace sentrova::media::testing
