/*
 * Builds the folder texts of a media vault from a root: the root is normalised once in TVaultRoot,
 * PathOf picks the kind's folder under it, and SubFolder appends Indices or Dados with the same
 * delimiter.
 */
#include "lib/media/playback/UMediaVault.Utils.h"

namespace sentrova::media {

namespace {

// The normalised root and the delimiter its sub-folders are joined with.
struct TVaultRoot {
  // A blank root keeps Path empty and Delimiter '/', so folders come out relative, as "Audio/".
  explicit TVaultRoot(std::string_view rootPath) {
    if (sentrova::base::Trim(rootPath).empty()) return;
    Path = sentrova::base::NormalizeDirPath(rootPath);
    // Path.back() relies on the normalised path ending in its delimiter.
    Delimiter = Path.back();
  }
  std::string Folder(std::string_view name) const { return Path + std::string(name) + Delimiter; }

  std::string Path;
  char Delimiter = '/';
};

std::string PathOf(TMediaKind mediaKind, const TVaultRoot& root) {
  switch (mediaKind) {
    case TMediaKind::mkVideo: return root.Path;
    case TMediaKind::mkAudio: return root.Folder("Audio");
    case TMediaKind::mkMetadata: return root.Folder("Metadata");
  }
  // Reached only for a value outside the enumeration.
  return {};
}

std::string SubFolder(TMediaKind mediaKind, std::string_view rootPath, std::string_view name) {
  const TVaultRoot root(rootPath);
  // A blank root with mkAudio and "Indices" gives "Audio/Indices/"; an out-of-range kind still
  // gives "Indices/".
  return PathOf(mediaKind, root) + std::string(name) + root.Delimiter;
}

}  // namespace

std::string TMediaVaultPathUtils::GetPath(TMediaKind mediaKind, std::string_view rootPath) {
  return PathOf(mediaKind, TVaultRoot(rootPath));
}

TStringArray TMediaVaultPathUtils::GetPaths(TMediaKind mediaKind, const TStringArray& rootPaths) {
  TStringArray paths;
  paths.reserve(rootPaths.size());
  // Blank roots are kept, each giving a relative path.
  for (const std::string& root : rootPaths) paths.push_back(GetPath(mediaKind, root));
  return paths;
}

std::string TMediaVaultPathUtils::GetIndexPath(TMediaKind mediaKind, std::string_view rootPath) {
  return SubFolder(mediaKind, rootPath, "Indices");
}

std::string TMediaVaultPathUtils::GetDataPath(TMediaKind mediaKind, std::string_view rootPath) {
  return SubFolder(mediaKind, rootPath, "Dados");
}

}  // namespace sentrova::media
