/*
 * Reads and writes a metadata block that can sit in front of a video frame's bytes. The block is a
 * 4-byte magic, a big-endian 16-bit item count and a big-endian 16-bit payload size, followed by
 * items. Each item is a type byte, a 16-bit size and that many data bytes. TVideoFrameMetadataList
 * owns the items: its Load creates each one through CreateMetadata and hands it its bytes, and
 * SavePayload does the reverse. ReadVideoFrameMetadataBlock and StripVideoFrameMetadata take a
 * block off a frame's front, and BuildVideoFrameMetadataBlock with WriteFrame puts one there. The
 * returned frame points into the caller's buffer, so that buffer must outlive the frame and stay
 * unchanged while the frame is used.
 */
#include "lib/media/drivers/UVideoFrameMetadata.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "base/Utf.h"
#include "lib/base/UCommParams.h"

namespace sentrova::media {

namespace {

// IsVideoFrameMetadataBlock requires a block to open with exactly these four bytes.
constexpr std::uint8_t Magic[4] = {0xD5, 0xFF, 0x5A, 0xDA};
// 4 magic bytes, a 2-byte count and a 2-byte payload size.
constexpr std::int32_t HeaderSize = 8;
// A type byte plus a 2-byte data size.
constexpr std::int32_t ItemHeaderSize = 3;
constexpr std::size_t FieldLimit = 0xFFFF;  // what a 16-bit field of the block holds
constexpr char RotationParam[] = "Rotation";

// Big-endian: the bytes 0x01 0x02 give 258.
std::uint16_t ReadBE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// Only the low 16 bits are kept, for example 70000 is written as 4464, so callers compare against
// FieldLimit.
void AppendBE16(TBytes& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// The payload of the list's items. Numbers go in as their low 16 bits; fits
// tells whether the count, every item's data and the payload stayed within 16
// bits.
TBytes SavePayload(const TVideoFrameMetadataList& list, bool& fits) {
  // The count is checked up front; each item's data size and the total size are folded in below.
  fits = static_cast<std::size_t>(list.Count()) <= FieldLimit;
  TBytes payload;
  for (int i = 0; i < list.Count(); ++i) {
    const TVideoFrameMetadata* item = list.Items(i);
    const TBytes data = item->Save();
    fits = fits && data.size() <= FieldLimit;
    payload.push_back(static_cast<std::uint8_t>(item->GetMetadataType()));
    AppendBE16(payload, data.size());
    payload.insert(payload.end(), data.begin(), data.end());
  }
  fits = fits && payload.size() <= FieldLimit;
  return payload;
}

// block followed by len bytes from data, written into buffer.
TVideoFrame WriteFrame(const TBytes& block, const TVideoFrame& frame, const std::uint8_t* data, std::int32_t len,
                       TBytes& buffer) {
  // With null data or a length of zero or less, only the block is written.
  const auto frameBytes = static_cast<std::size_t>(data && len > 0 ? len : 0);
  // The frame may already live in buffer (a frame built here earlier): keep its
  // bytes apart while buffer grows and is rewritten.
  TBytes own;
  // Tests by address range whether the frame bytes lie inside buffer, because resizing buffer or
  // copying the block over them would otherwise corrupt them.
  if (frameBytes && data >= buffer.data() && data < buffer.data() + buffer.size()) {
    own.assign(data, data + frameBytes);
    data = own.data();
  }
  const std::size_t total = block.size() + frameBytes;
  // The buffer only grows. Bytes past total are left over from earlier use, and Len marks the end.
  if (buffer.size() < total) buffer.resize(total);
  if (!block.empty()) std::memcpy(buffer.data(), block.data(), block.size());
  if (frameBytes) std::memcpy(buffer.data() + block.size(), data, frameBytes);
  // The copy keeps the frame's other fields; only Data and Len are replaced.
  TVideoFrame result = frame;
  result.Data = buffer.data();
  result.Len = static_cast<std::int32_t>(total);
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Items

TBytes TVideoFrameMetadataImageFiltersData::Serialize() const {
  // The block carries the rotation as the Integer of its ordinal.
  sentrova::base::TCommParams params;
  // Stored as the enum's ordinal under the "Rotation" key.
  params.CreateIntegerParam(RotationParam, static_cast<std::int32_t>(Rotation));
  return params.Serialize();
}

// Null or empty data leaves the parameter set empty, so the read below falls back to 0. Only
// thrown errors make this return false.
bool TVideoFrameMetadataImageFiltersData::Deserialize(const std::uint8_t* data, std::int32_t len) {
  try {
    sentrova::base::TCommParams params;
    if (data && len > 0) params.Deserialize(data, static_cast<std::size_t>(len));
    const std::int32_t value = params.ReadIntegerParam(RotationParam, true, 0);
    // A rotation this system does not know turns nothing.
    Rotation = value >= 0 && value <= static_cast<std::int32_t>(TVideoFrameMetadataImageFilterRotationType::ifr180)
                   ? static_cast<TVideoFrameMetadataImageFilterRotationType>(value)
                   : TVideoFrameMetadataImageFilterRotationType::ifrNone;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TVideoFrameMetadataPelcoOpteraDewarpInfo::Load(const std::uint8_t* data, std::int32_t len) {
  DewarpInfo.clear();
  // Each byte of 0x80 or above becomes '?', so DewarpInfo holds ASCII only; the result is always
  // true.
  for (std::int32_t i = 0; data && i < len; ++i) DewarpInfo += data[i] < 0x80 ? static_cast<char>(data[i]) : '?';
  return true;
}

TBytes TVideoFrameMetadataPelcoOpteraDewarpInfo::Save() const {
  TBytes bytes;
  for (const char16_t unit : dossiva::base::Utf8ToUtf16(DewarpInfo))
    bytes.push_back(unit < 0x80 ? static_cast<std::uint8_t>(unit) : static_cast<std::uint8_t>('?'));
  return bytes;
}

// ---------------------------------------------------------------------------
// TVideoFrameMetadataList

TVideoFrameMetadata* TVideoFrameMetadataList::Items(int index) const {
  // An index out of range gives nullptr rather than failing.
  return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

// A null pointer is ignored. Duplicates are found by address, not by type, so a second item of an
// existing type is still added.
void TVideoFrameMetadataList::Add(std::unique_ptr<TVideoFrameMetadata> metadata) {
  if (!metadata) return;
  if (MetadataExists(metadata.get())) {
    (void)metadata.release();  // already owned by this list
    return;
  }
  items_.push_back(std::move(metadata));
}

bool TVideoFrameMetadataList::MetadataExists(const TVideoFrameMetadata* metadata) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& item) { return item.get() == metadata; });
}

bool TVideoFrameMetadataList::MetadataExists(TVideoFrameMetadataType type) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& item) { return item->GetMetadataType() == type; });
}

bool TVideoFrameMetadataList::HasTransformativeMetadata() const {
  return MetadataExists(TVideoFrameMetadataType::fmFrameInterlace) ||
         MetadataExists(TVideoFrameMetadataType::fmImageFilters);
}

// An unknown type adds nothing and returns nullptr. Otherwise the list keeps ownership and the
// returned pointer stays valid until Clear.
TVideoFrameMetadata* TVideoFrameMetadataList::CreateMetadata(TVideoFrameMetadataType type) {
  std::unique_ptr<TVideoFrameMetadata> item;
  switch (type) {
    case TVideoFrameMetadataType::fmFrameInterlace:
      item = std::make_unique<TVideoFrameMetadataFrameInterlace>();
      break;
    case TVideoFrameMetadataType::fmPelcoOpteraDewarpInfo:
      item = std::make_unique<TVideoFrameMetadataPelcoOpteraDewarpInfo>();
      break;
    case TVideoFrameMetadataType::fmImageFilters:
      item = std::make_unique<TVideoFrameMetadataImageFilters>();
      break;
    default:
      return nullptr;
  }
  items_.push_back(std::move(item));
  return items_.back().get();
}

TVideoFrameMetadataFrameInterlace* TVideoFrameMetadataList::CreateMetadataFrameInterlace() {
  return static_cast<TVideoFrameMetadataFrameInterlace*>(CreateMetadata(TVideoFrameMetadataType::fmFrameInterlace));
}

// Every failure clears the list, so it is either fully loaded or empty. Example: the bytes 01 00
// 05 followed by five data bytes give one item of type 1 and move pos to 8. Bytes after the last
// counted item are not checked.
bool TVideoFrameMetadataList::Load(std::int32_t itemCount, const std::uint8_t* data, std::int32_t len) {
  Clear();
  // Null data counts as length zero: an itemCount of 0 then succeeds with an empty list, and any
  // larger count fails.
  if (!data) len = 0;
  std::int32_t pos = 0;
  for (std::int32_t i = 0; i < itemCount; ++i) {
    if (len - pos < ItemHeaderSize) {
      Clear();
      return false;
    }
    const auto type = static_cast<TVideoFrameMetadataType>(data[pos]);
    const std::int32_t size = ReadBE16(data + pos + 1);
    // Rejects an item whose stated size runs past the payload.
    if (len - pos - ItemHeaderSize < size) {
      Clear();
      return false;
    }
    TVideoFrameMetadata* item = CreateMetadata(type);
    // A type with no factory case or item data its Load rejects both fail the whole list.
    if (!item || !item->Load(data + pos + ItemHeaderSize, size)) {
      Clear();
      return false;
    }
    pos += ItemHeaderSize + size;
  }
  return true;
}

// The fits flag is ignored here, so sizes and counts past 16 bits are truncated in the output.
TBytes TVideoFrameMetadataList::Save() const {
  bool fits = false;
  return SavePayload(*this, fits);
}

// ---------------------------------------------------------------------------
// The block

bool IsVideoFrameMetadataBlock(const std::uint8_t* data, std::int32_t size) {
  // Checks only the magic, not whether the header or payload fit within size.
  return data && size >= 4 && std::memcmp(data, Magic, sizeof Magic) == 0;
}

// Returns 0 when there is no list, no block or too few bytes, -1 when the items do not parse, and
// otherwise the block length, header included.
std::int32_t ReadVideoFrameMetadataBlock(const std::uint8_t* data, std::int32_t size, TVideoFrameMetadataList* list) {
  if (!list) return 0;
  list->Clear();
  if (!IsVideoFrameMetadataBlock(data, size) || size < HeaderSize) return 0;
  const std::int32_t count = ReadBE16(data + 4);
  const std::int32_t payload = ReadBE16(data + 6);
  if (size - HeaderSize < payload) return 0;
  return list->Load(count, data + HeaderSize, payload) ? HeaderSize + payload : -1;
}

void StripVideoFrameMetadata(const std::uint8_t*& data, std::int32_t& size, TVideoFrameMetadataList* list) {
  // When a list is given, it is cleared even if no block is found.
  const std::int32_t block = ReadVideoFrameMetadataBlock(data, size, list);
  // Only a positive length moves data. On 0 or -1 the frame is left as it was, so a block whose
  // items fail stays in the frame. Example: a size of 100 with a 12-byte payload gives a block of
  // 20, which leaves data advanced by 20 and size 80.
  if (block > 0) {
    data += block;
    size -= block;
  }
}

// An empty list still makes an 8-byte block with a count and size of zero. Null or any 16-bit
// overflow gives empty bytes.
TBytes BuildVideoFrameMetadataBlock(const TVideoFrameMetadataList* list) {
  if (!list) return {};
  bool fits = false;
  const TBytes items = SavePayload(*list, fits);
  if (!fits) return {};
  TBytes block(Magic, Magic + sizeof Magic);
  AppendBE16(block, static_cast<std::size_t>(list->Count()));
  AppendBE16(block, items.size());
  block.insert(block.end(), items.begin(), items.end());
  return block;
}

TVideoFrame PrependVideoFrameMetadata(const TVideoFrameMetadataList* list, const TVideoFrame& frame, TBytes& buffer) {
  // Does not strip an existing block; when the build fails, the frame is copied into buffer
  // unchanged.
  return WriteFrame(BuildVideoFrameMetadataBlock(list), frame, frame.Data, frame.Len, buffer);
}

TVideoFrame AddImageFiltersMetadataToFrame(const TVideoFrame& frame, const TVideoFrameMetadataImageFiltersData& filters,
                                           TBytes& buffer) {
  // A fresh list is used, so only the frame's own items and the new filters are combined.
  TVideoFrameMetadataList list;
  const std::uint8_t* data = frame.Data;
  std::int32_t len = frame.Len;
  StripVideoFrameMetadata(data, len, &list);
  // An image-filters item already taken from the frame stays, so the list can then hold two such
  // items.
  list.Add(std::make_unique<TVideoFrameMetadataImageFilters>(filters));
  const TBytes block = BuildVideoFrameMetadataBlock(&list);
  // When the block cannot be built, the whole original frame, including any old block, is copied
  // into buffer.
  if (block.empty()) return WriteFrame(block, frame, frame.Data, frame.Len, buffer);
  // Here the frame bytes after the stripped block follow the new block.
  return WriteFrame(block, frame, data, len, buffer);
}

}  // namespace sentrova::media
