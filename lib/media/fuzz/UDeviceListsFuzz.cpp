// The device catalogue's resolution lists and the I/O port state list. The
// first input byte gives a count of resolutions (low five bits) to build from
// the bytes that follow, nine each (the compression set, then width and
// height, little-endian); the second a port count; the rest is read twice: as
// port states, and as lines of resolution texts looked up in the list. Nothing
// may crash; a resolution found must be found again by its own text, every
// listed resolution must be found, a copy must compare equal (without two
// resolutions of one size), and port states
// must read back as they were saved.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "lib/media/devices/UIODriver.h"
#include "lib/media/devices/UMediaDeviceModels.h"

using namespace sentrova::media;

namespace {

std::int32_t Int32At(const std::uint8_t* p) {
  std::uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return static_cast<std::int32_t>(v);
}

void CheckFound(const TVideoResolutionsList& list, std::string_view text) {
  const PVideoResolution found = list.Locate(text);
  (void)list.GetResolutionData(text);
  if (found == nullptr) return;
  const std::string own = std::to_string(found->Width) + "x" + std::to_string(found->Height);
  const PVideoResolution again = list.Locate(own);
  if (again == nullptr || again->Width != found->Width || again->Height != found->Height) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t pos = 2;
  TVideoResolutionsList list;
  std::set<std::pair<std::int32_t, std::int32_t>> sizes;
  bool sizesUnique = true;
  for (int i = 0; i < (data[0] & 0x1F) && pos + 9 <= size; ++i, pos += 9) {
    TVideoCompressionTypes compressions;
    for (int bit = 0; bit < 8; ++bit)
      if (data[pos] & (1 << bit)) compressions.Include(static_cast<TVideoCompressionType>(bit));
    const std::int32_t width = Int32At(data + pos + 1), height = Int32At(data + pos + 5);
    sizesUnique = sizes.emplace(width, height).second && sizesUnique;
    list.Add(compressions, width, height, std::to_string(i));
  }
  const std::string_view rest(reinterpret_cast<const char*>(data + pos), size - pos);
  for (std::size_t start = 0; start <= rest.size();) {
    const std::size_t end = std::min(rest.find('\n', start), rest.size());
    CheckFound(list, rest.substr(start, end - start));
    start = end + 1;
  }
  for (int vc = 0; vc < 8; ++vc) {
    const std::string listed = list.GetResolutionsList(static_cast<TVideoCompressionType>(vc));
    for (std::size_t start = 0; start < listed.size();) {
      const std::size_t end = listed.find("\r\n", start);
      if (end == std::string::npos || list.Locate(listed.substr(start, end - start)) == nullptr) std::abort();
      start = end + 2;
    }
  }
  TVideoResolutionsList copy;
  copy.CopyFrom(list);
  // Entries are compared by the first of their size, so only a list without
  // two of one size must equal its copy.
  if (sizesUnique && !copy.CompareWith(list)) std::abort();

  TIOPortStateList ports(data[1]);
  ports.LoadStates(TBytes(rest.begin(), rest.end()));
  TIOPortStateList again(data[1]);
  again.LoadStates(ports.SaveStates());
  if (again.States() != ports.States()) std::abort();
  for (const TIOPortState state : ports.States())
    if (state < -1 || state > 1) std::abort();
  return 0;
}
