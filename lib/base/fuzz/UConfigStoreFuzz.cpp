// The configuration store's files from outside bytes. The first input byte
// picks the store; the rest is its file:
//   0: an ini text through TConfig::OpenMemIni (and TIniDocument, whose
//      sections and values must read back the same after writing);
//   1: the machine root's registry store file, written to a folder of the
//      fuzzer's own that the library settings point the store at.
// Every section or key is walked and every value read as every kind; then one
// value is written. Nothing may crash, and only the store's own exceptions may
// come out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/UConfig.h"
#include "lib/base/UIniFile.h"
#include "lib/base/ULibrarySettings.h"
#include "lib/base/URegistry.h"
#include "lib/base/fuzz/UFuzzRunFolder.h"

using namespace sentrova::base;

namespace {

void ReadEveryKind(const TConfig& config, const std::string& name) {
  (void)config.ReadString(name, "");
  (void)config.ReadBytes(name, {});
  (void)config.ReadInteger(name, 0);
  (void)config.ReadFloat(name, 0);
  (void)config.ReadBoolean(name, false);
  (void)config.ReadDateTime(name, 0);
  (void)config.ReadDate(name, 0);
  (void)config.ReadTime(name, 0);
}

void FuzzIni(std::string_view text) {
  if (auto doc = TIniDocument::Parse(text)) {
    const auto again = TIniDocument::Parse(doc->Serialize());
    if (!again || again->SectionNames() != doc->SectionNames()) std::abort();
    for (const std::string& section : doc->SectionNames())
      if (again->SectionValues(section) != doc->SectionValues(section)) std::abort();
  }
  TConfig config(ctIniFile);
  config.OpenMemIni(TBytes(text.begin(), text.end()));
  if (!config.IsOpen()) return;
  std::vector<std::string> sections;
  config.ReadSectionNames(sections);
  for (const std::string& section : sections) {
    config.OpenSection(section, false);
    std::vector<std::string> lines;
    config.ReadValueNames(lines);
    for (const std::string& line : lines) ReadEveryKind(config, line.substr(0, line.find('=')));
  }
  try {
    config.OpenSection("Fuzz", true);
    config.WriteFloat("Value", 1.5);
    config.DeleteSection(sections.empty() ? "Fuzz" : sections.front());
  } catch (const EIniFileException&) {
  }
}

// The registry walk: every key below the open one, to a bounded depth.
void WalkKey(TRegistry& registry, const std::string& path, int depth) {
  // The root itself when path is empty (no key open).
  if (depth > 8 || (!path.empty() && !registry.OpenKey(path, false))) return;
  for (const std::string& name : registry.GetValueNames()) {
    try {
      switch (registry.GetDataType(name)) {
        case TRegDataType::rdString:
        case TRegDataType::rdExpandString: (void)registry.ReadString(name); break;
        case TRegDataType::rdInteger: (void)registry.ReadInteger(name); break;
        default: (void)registry.ReadBinaryData(name); break;
      }
      (void)registry.ReadInteger(name);
    } catch (const ERegistryException&) {
    }
  }
  for (const std::string& key : registry.GetKeyNames()) WalkKey(registry, path + "\\" + key, depth + 1);
}

void FuzzRegistry(const std::uint8_t* data, std::size_t size) {
  static const TLibrarySettingsOverride settings("registry_folder = " + FuzzRunFolder().string() + "\n");
  const std::filesystem::path file = RegistryStoreFile(HKEY_LOCAL_MACHINE);
  std::filesystem::remove(file);
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TRegistry registry;
  registry.SetRootKey(HKEY_LOCAL_MACHINE);
  WalkKey(registry, "", 0);
  try {
    if (registry.OpenKey("\\Fuzz", true)) registry.WriteInteger("Value", 7);
  } catch (const ERegistryException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1)
    FuzzRegistry(data + 1, size - 1);
  else
    FuzzIni(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
