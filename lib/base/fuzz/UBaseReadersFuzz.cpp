// Small readers of stored text and bytes. The first input byte picks one; the
// rest is its input:
//   0: the certificate-store file (a store read must write back the same);
//   1: the instance properties (a parameter set) and the instance drive policy
//      text;
//   2: the text line readers, over the bytes in memory and through a file
//      handle (which reads in pieces); both must give the same lines.
// Nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/UFileSystem.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UFuncoesCrypt.h"
#include "lib/base/UMultiInstance.h"
#include "lib/base/fuzz/UFuzzRunFolder.h"

using namespace sentrova::base;

namespace {

void FuzzCertificateFile(const TBytes& data) {
  TBytes key, cert, root;
  if (!TSSLKeyStore::ReadCertificateFileData(data, key, cert, root)) return;
  TBytes key2, cert2, root2;
  if (!TSSLKeyStore::ReadCertificateFileData(TSSLKeyStore::MakeCertificateFileData(key, cert, root), key2, cert2,
                                             root2) ||
      key2 != key || cert2 != cert || root2 != root)
    std::abort();
}

void FuzzInstance(const TBytes& data) {
  TMultiInstanceProperties properties;
  if (properties.Deserialize(data)) {
    TMultiInstanceProperties again;
    if (!again.Deserialize(properties.Serialize()) || again.Count() != properties.Count()) std::abort();
  }
  TInstanceStorageDriveArray drives;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  TInstanceStorageDriveArrayHelper::LoadFromText(drives, text);
  for (const TInstanceStorageDrive& drive : drives)
    if (!drive.Drive.empty() && TInstanceStorageDriveArrayHelper::IndexOfDrive(drives, drive.Drive) < 0)
      std::abort();
}

void FuzzLines(const TBytes& data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  // In memory.
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < text.size();) {
    std::string line;
    const int n = ReadUTF8Line(text.data() + pos, static_cast<int>(text.size() - pos), line, false);
    if (n <= 0) std::abort();
    lines.push_back(line);
    pos += static_cast<std::size_t>(n);
  }
  std::string ansi;
  (void)ReadAnsiLineStr(text.data(), static_cast<int>(text.size()), ansi, true);
  std::string line;
  for (int index = 1, n = 0, count = 0; count < 64 && (n = ReadTextLine(text, index, line, false)) > 0; ++count)
    index += n;

  // Through a file handle.
  static const std::filesystem::path file = FuzzRunFolder() / "lines.txt";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  TQFSFileHandle handle(file.string(), fmOpenRead);
  for (const std::string& expected : lines) {
    if (handle.ReadUTF8Line() != expected) std::abort();
  }
  if (handle.Pos() != static_cast<std::int64_t>(text.size()) || !handle.ReadAnsiLine().empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const TBytes rest(data + 1, data + size);
  switch (data[0] % 3) {
    case 0: FuzzCertificateFile(rest); break;
    case 1: FuzzInstance(rest); break;
    default: FuzzLines(rest); break;
  }
  return 0;
}
