/*
 * Checks how the vault path helpers build folders under a storage root. The root is trimmed and
 * keeps its own separator style, backslash or slash, with one separator added at the end. Audio
 * and metadata add a kind folder, while video sits at the root itself. Data and index paths add
 * one more folder. A blank root gives relative folders, and a kind outside the enum gives empty
 * text.
 */
#include "lib/media/playback/UMediaVault.Utils.h"

#include <gtest/gtest.h>

namespace sentrova::media {
namespace {

using sentrova::base::TMediaKind;
using TPaths = TMediaVaultPathUtils;

TEST(LibMediaVaultPaths, FoldersUnderARoot) {
  EXPECT_EQ(TPaths::GetPath(TMediaKind::mkAudio, "D:\\Vault"), "D:\\Vault\\Audio\\");
  EXPECT_EQ(TPaths::GetPath(TMediaKind::mkAudio, "  D:\\Vault\\ "), "D:\\Vault\\Audio\\");
  EXPECT_EQ(TPaths::GetDataPath(TMediaKind::mkMetadata, "E:\\R"), "E:\\R\\Metadata\\Dados\\");
  EXPECT_EQ(TPaths::GetIndexPath(TMediaKind::mkVideo, "/srv/v"), "/srv/v/Indices/");
  EXPECT_EQ(TPaths::GetIndexPath(TMediaKind::mkAudio, "/srv/v/"), "/srv/v/Audio/Indices/");
  EXPECT_EQ(TPaths::GetPath(TMediaKind::mkVideo, "E:\\R"), "E:\\R\\");

  // A blank root gives relative folders.
  EXPECT_EQ(TPaths::GetPath(TMediaKind::mkVideo, ""), "");
  EXPECT_EQ(TPaths::GetPath(TMediaKind::mkVideo, "   "), "");
  EXPECT_EQ(TPaths::GetPath(TMediaKind::mkAudio, ""), "Audio/");
  EXPECT_EQ(TPaths::GetIndexPath(TMediaKind::mkVideo, ""), "Indices/");

  EXPECT_EQ(TPaths::GetPath(static_cast<TMediaKind>(7), "/srv/v"), "");
  EXPECT_EQ(TPaths::GetPaths(TMediaKind::mkMetadata, {"/a", "B:\\c"}),
            (TStringArray{"/a/Metadata/", "B:\\c\\Metadata\\"}));
}

TEST(LibMediaVaultPaths, HalfHourTimes) {
  EXPECT_EQ(HalfHourTimes[0], 0.0);
  // Each entry is its index divided by 48, so entry 1 is one half hour as a fraction of a day.
  EXPECT_DOUBLE_EQ(HalfHourTimes[1], 1.0 / 48);
  EXPECT_DOUBLE_EQ(HalfHourTimes[47], 47.0 / 48);
}

}  // namespace
}  // namespace sentrova::media
