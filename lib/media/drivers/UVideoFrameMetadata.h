#pragma once
// Small metadata items that travel with one encoded video frame, inside the
// frame's own bytes: a block laid in front of the encoded data, which sources of
// frames add and decoders strip off before decoding.
//
// Block (all numbers big-endian):
//   D5 FF 5A DA   magic
//   u16           item count
//   u16           payload length L
//   L bytes       the items: u8 type code, u16 data length n, n data bytes
// One frame-interlace item: D5 FF 5A DA 00 01 00 03 01 00 00.
//
// Every reader tolerates a frame without a block, and none raises on bad bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include "lib/base/UFuncoes.h"
#include "lib/media/codecs/UTypes.h"

namespace sentrova::media {

using sentrova::base::TBytes;

// The ordinal is the item's type code in the block.
enum class TVideoFrameMetadataType : std::uint8_t {
  fmNone = 0,
  fmFrameInterlace = 1,
  fmPelcoOpteraDewarpInfo = 2,
  fmImageFilters = 3,
};
BOOST_DESCRIBE_ENUM(TVideoFrameMetadataType, fmNone, fmFrameInterlace, fmPelcoOpteraDewarpInfo, fmImageFilters)

enum class TVideoFrameMetadataImageFilterRotationType : std::uint8_t {
  ifrNone = 0,
  ifr90Clockwise = 1,
  ifr90CounterClockwise = 2,
  ifr180 = 3,
};
BOOST_DESCRIBE_ENUM(TVideoFrameMetadataImageFilterRotationType, ifrNone, ifr90Clockwise, ifr90CounterClockwise, ifr180)

struct TVideoFrameMetadataImageFiltersData {
  TVideoFrameMetadataImageFilterRotationType Rotation = TVideoFrameMetadataImageFilterRotationType::ifrNone;

  // A parameter set holding the Integer "Rotation" (the rotation's ordinal), in
  // its binary form. The block carries the ordinal, not the identifier the record
  // serializer would write, so this form is made here.
  TBytes Serialize() const;
  // Rotation from the Integer "Rotation" of the parameter set in the bytes; 0
  // when it is missing or of another type. False only when the reading fails.
  bool Deserialize(const std::uint8_t* data, std::int32_t len);
};
BOOST_DESCRIBE_STRUCT(TVideoFrameMetadataImageFiltersData, (), (Rotation))

// The item base: no data.
class TVideoFrameMetadata {
 public:
  virtual ~TVideoFrameMetadata() = default;
  virtual TVideoFrameMetadataType GetMetadataType() const { return TVideoFrameMetadataType::fmNone; }
  // Reads the item's data; true when accepted.
  virtual bool Load(const std::uint8_t* data, std::int32_t len) { return true; }
  virtual TBytes Save() const { return {}; }
};

// The frame holds two fields stored one above the other.
class TVideoFrameMetadataFrameInterlace : public TVideoFrameMetadata {
 public:
  TVideoFrameMetadataType GetMetadataType() const override { return TVideoFrameMetadataType::fmFrameInterlace; }
};

// Dewarp information of fisheye cameras: a plain ASCII text.
class TVideoFrameMetadataPelcoOpteraDewarpInfo : public TVideoFrameMetadata {
 public:
  TVideoFrameMetadataPelcoOpteraDewarpInfo() = default;
  explicit TVideoFrameMetadataPelcoOpteraDewarpInfo(std::string dewarpInfo) : DewarpInfo(std::move(dewarpInfo)) {}
  TVideoFrameMetadataType GetMetadataType() const override {
    return TVideoFrameMetadataType::fmPelcoOpteraDewarpInfo;
  }
  // Any bytes are accepted; bytes outside ASCII read as "?".
  bool Load(const std::uint8_t* data, std::int32_t len) override;
  // One byte per character; characters outside ASCII are written as "?".
  TBytes Save() const override;

  std::string DewarpInfo;
};

class TVideoFrameMetadataImageFilters : public TVideoFrameMetadata {
 public:
  TVideoFrameMetadataImageFilters() = default;
  explicit TVideoFrameMetadataImageFilters(TVideoFrameMetadataImageFiltersData filters) : Filters(filters) {}
  TVideoFrameMetadataType GetMetadataType() const override { return TVideoFrameMetadataType::fmImageFilters; }
  bool Load(const std::uint8_t* data, std::int32_t len) override { return Filters.Deserialize(data, len); }
  TBytes Save() const override { return Filters.Serialize(); }

  TVideoFrameMetadataImageFiltersData Filters;
};

// An ordered list of items it owns.
class TVideoFrameMetadataList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // nullptr for an index outside 0..Count-1.
  TVideoFrameMetadata* Items(int index) const;

  // Appends the item, which the list then owns; nothing for nullptr or an item
  // already in the list.
  void Add(std::unique_ptr<TVideoFrameMetadata> metadata);
  bool MetadataExists(const TVideoFrameMetadata* metadata) const;
  bool MetadataExists(TVideoFrameMetadataType type) const;
  // Some item changes the decoded picture (frame interlace or image filters).
  bool HasTransformativeMetadata() const;
  void Clear() { items_.clear(); }
  // Creates and appends an empty item of the type; nullptr (nothing appended)
  // for fmNone and unknown types.
  TVideoFrameMetadata* CreateMetadata(TVideoFrameMetadataType type);
  TVideoFrameMetadataFrameInterlace* CreateMetadataFrameInterlace();

  // Replaces the content with itemCount items read from a payload of len bytes.
  // On a short payload, an unknown type or an item that does not load, the list
  // is left empty and the result is false. Bytes after the counted items are
  // ignored.
  bool Load(std::int32_t itemCount, const std::uint8_t* data, std::int32_t len);
  // The payload: every item as type code, length and data, in list order.
  TBytes Save() const;

 private:
  std::vector<std::unique_ptr<TVideoFrameMetadata>> items_;
};

// Size is at least 4 and the bytes begin with the magic.
bool IsVideoFrameMetadataBlock(const std::uint8_t* data, std::int32_t size);
// Parses a block at data into list: the block length (8 + L), 0 when there is no
// complete block (nothing read), -1 when its items are invalid (list empty).
std::int32_t ReadVideoFrameMetadataBlock(const std::uint8_t* data, std::int32_t size,
                                         TVideoFrameMetadataList* list);
// Moves data and size past a block that reads completely; otherwise leaves both
// as they are (the list is empty then).
void StripVideoFrameMetadata(const std::uint8_t*& data, std::int32_t& size, TVideoFrameMetadataList* list);
// The whole block of the list; empty for nullptr, and for a list beyond the
// block's 16-bit fields (more than 65535 items, payload bytes or bytes of one
// item), which no block can carry.
TBytes BuildVideoFrameMetadataBlock(const TVideoFrameMetadataList* list);
// Writes the block of list and then frame's bytes into buffer (which grows to
// fit and never shrinks) and returns frame pointing at buffer, its length
// including the block. A list no block can carry adds nothing: the frame's bytes
// are copied unchanged.
TVideoFrame PrependVideoFrameMetadata(const TVideoFrameMetadataList* list, const TVideoFrame& frame, TBytes& buffer);
// The frame with an image-filters item added to its block (a block it already
// carries keeps its items, in front of the new one), built in buffer. When the
// items no longer fit a block, the frame's bytes are copied unchanged.
TVideoFrame AddImageFiltersMetadataToFrame(const TVideoFrame& frame, const TVideoFrameMetadataImageFiltersData& filters,
                                           TBytes& buffer);

}  // namespace sentrova::media
