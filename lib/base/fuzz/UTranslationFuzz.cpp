// Feeds arbitrary bytes to the translation-file reader the way a localization
// library's resource reaches it: unpacked when the bytes are a zlib or gzip
// stream, else taken as the file itself; every block must parse, load and merge.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/base/UTranslation.h"

using namespace sentrova::base;

namespace {

struct TLeaf : TTranslationOwner {
  const TComponentClass& ClassType() const override { return Class; }
  TComponentClass Class{"", &kFormClass};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TDecompressResult unpacked = DecompressBytes({data, size}, 1 << 20);
  const std::string_view text = unpacked.Ok()
                                    ? std::string_view(reinterpret_cast<const char*>(unpacked.Data.data()), unpacked.Data.size())
                                    : std::string_view(reinterpret_cast<const char*>(data), size);
  const TTranslationFile file = ParseTranslationFile(text);
  TTranslationComponent merged;
  for (const auto& [name, block] : file.Blocks) {
    if (block.data() < text.data() || block.data() + block.size() > text.data() + text.size()) std::abort();
    TLeaf owner;
    owner.Class.Name = name;
    TTranslationComponent lang(&owner);
    if (!lang.LoadFromFile(text)) std::abort();  // a block the file lists is found by its name
    merged.MergeFrom(lang);
  }
  merged.SetLangNames(file.Languages);
  merged.SetActiveLanguage(2);
  merged.SetUseDefaultLanguage(true);
  for (const auto& entry : merged.List(stStrings)) merged.GetTextOrDefault(entry.Key);
  return 0;
}
