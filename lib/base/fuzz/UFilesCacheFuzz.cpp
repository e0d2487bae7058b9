// Feeds arbitrary bytes, with their MD5 appended as the file's own digest (so
// that the reader gets past it to the entries), to the reader of the
// directory-listing cache file; a listing it accepts must hold only bare names and sizes that are not negative,
// and must come back the same through the writer and the reader.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lib/base/UFilesCacheData.h"
#include "lib/base/UFuncoesCrypt.h"

using namespace sentrova::base;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TBytes file(data, data + size);
  const TBytes digest = TCrypt::HashBytes(file, TCryptHashAlgorithm::chMD5);
  file.insert(file.end(), digest.begin(), digest.end());
  std::vector<TFindRecord> files;
  if (!ReadFilesCacheData(file, files)) {
    if (!files.empty()) std::abort();
    return 0;
  }
  std::vector<TFindRecord> again;
  if (!ReadFilesCacheData(MakeFilesCacheData(files), again) || again.size() != files.size()) std::abort();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto& a = files[i];
    const auto& b = again[i];
    if (a.Name.empty() || a.Name.size() > 64 || a.Size < 0) std::abort();
    if (a.Name != b.Name || a.Attr != b.Attr || a.Size != b.Size ||
        std::bit_cast<std::uint64_t>(a.Date) != std::bit_cast<std::uint64_t>(b.Date))
      std::abort();
  }
  return 0;
}
