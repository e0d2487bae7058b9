/*
 * Tests the media profile text form, the lookups done directly on that text, and video profile
 * classes. In the text, each item is its length, a dash and "KEY:value"; a profile is one item
 * whose value nests its own items. The tests cover a round trip with and without compression, name
 * and index lookups, hand-written and damaged texts, and building base and derived video profiles
 * from their class reference.
 */
#include "lib/media/drivers/UMediaProfiles.h"

#include <gtest/gtest.h>

#include "lib/base/UFuncoes.h"

namespace sentrova::media {
namespace {

TMediaProfileData Profile(std::string name, TVideoCompressionType compression, bool audio,
                          std::string description = "", std::string video = "") {
  TMediaProfileData p;
  p.Name = std::move(name);
  p.Description = std::move(description);
  p.Video.Compression = compression;
  p.Video.Profile = std::move(video);
  p.Audio.Activate = audio;
  return p;
}

TEST(LibMediaProfiles, TextForms) {
  // An empty first argument gives "RES:" with no value, 4 gives TXQ:4 and 0 gives TQM:0, each
  // behind its length.
  EXPECT_EQ(MakeVideoProfileRawData("", 4, 0), "4-RES:5-TXQ:45-TQM:0");

  TMediaProfilesList list;
  list.Add(Profile("A", TVideoCompressionType::vcH264, true));
  // "4-CO:1" is the count. The 32-character AC1 item holds profile A's items: NO:A, an empty DE,
  // CV:5 for H.264, an empty PV and AA:1.
  EXPECT_EQ(MediaProfilesToText(list, false), "4-CO:132-AC1:4-NO:A3-DE:4-CV:53-PV:4-AA:1");

  // Lengths count UTF-16 code units.
  EXPECT_TRUE(GetDefaultMediaProfilesText().starts_with(
      "4-CO:296-AC1:11-NO:Gravacao37-DE:Perfil padrão de gravação de vídeo"));
  EXPECT_EQ(RecordingProfileName(), "Gravacao");
  EXPECT_EQ(ViewingProfileName(), "Visualizacao");
}

// Name lookup ignores case. Index lookup starts at 1, so index 2 is the second default profile and
// index 3, past the count, fails.
TEST(LibMediaProfiles, ReadingProfiles) {
  const std::string defaults = GetDefaultMediaProfilesText();
  EXPECT_EQ(MediaProfilesCount(defaults), 2);
  TMediaProfileData found;
  ASSERT_TRUE(GetMediaProfileByName(defaults, "gravacao", found));
  EXPECT_EQ(found.Name, "Gravacao");
  EXPECT_EQ(found.Video.Profile, "4-RES:5-TXQ:45-TQM:0");
  ASSERT_TRUE(GetMediaProfileByIndex(defaults, 2, found));
  EXPECT_EQ(found.Description, "Perfil padrão de visualização de vídeo");
  EXPECT_FALSE(GetMediaProfileByName(defaults, "other", found));
  TMediaProfileData untouched = Profile("keep", TVideoCompressionType::vcH265, true);
  // A failed lookup leaves the output record unchanged.
  EXPECT_FALSE(GetMediaProfileByIndex(defaults, 3, untouched));
  EXPECT_EQ(untouched.Name, "keep");

  TMediaProfilesList list;
  list.Add(Profile("Main", TVideoCompressionType::vcH265, true, "Descrição", "1920x1080"));
  list.Add(Profile("Sub", TVideoCompressionType::vcMxPEG, false));
  TMediaProfilesList back;
  ASSERT_TRUE(MediaProfilesFromText(MediaProfilesToText(list, true), back, true));
  EXPECT_EQ(back.Profiles, list.Profiles);
  // IndexOf ignores case and counts from 0, with -1 when no profile matches.
  EXPECT_EQ(back.IndexOf("SUB"), 1);
  EXPECT_EQ(back.IndexOf("none"), -1);

  // Hand-written values: "AA" as a word, a compression that is no ordinal, keys in any case.
  const std::string handWritten = "4-CO:128-AC1:6-no:Cam7-AA:True5-CV:99";
  ASSERT_TRUE(MediaProfilesFromText(handWritten, back, false));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Profiles[0].Name, "Cam");
  EXPECT_TRUE(back.Profiles[0].Audio.Activate);
  // An out-of-range compression value 99 reads as vcNone instead of failing the parse.
  EXPECT_EQ(back.Profiles[0].Video.Compression, TVideoCompressionType::vcNone);
}

TEST(LibMediaProfiles, DamagedTexts) {
  TMediaProfilesList list;
  list.Add(Profile("A", TVideoCompressionType::vcH264, true));
  const std::string one = MediaProfilesToText(list, false);

  // A count of 2 with only the first profile: the second entry stays zeroed.
  std::string two = one;
  two.replace(0, 6, "4-CO:2");
  ASSERT_FALSE(MediaProfilesFromText(two, list, false));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Profiles[0].Name, "A");
  EXPECT_EQ(list.Profiles[1], TMediaProfileData{});

  // A huge count sizes no more entries than the text has items.
  ASSERT_FALSE(MediaProfilesFromText("12-CO:999999999", list, false));
  EXPECT_LE(list.Count(), 1);
  TMediaProfileData p;
  EXPECT_FALSE(GetMediaProfileByName("12-CO:999999999", "A", p));

  // An empty text, a count that is not a number, and a negative count all read as an empty list
  // and report success.
  for (const char* text : {"", "5-CO:xy", "6-CO:-12"}) {
    EXPECT_TRUE(MediaProfilesFromText(text, list, false)) << text;
    EXPECT_EQ(list.Count(), 0) << text;
  }
  EXPECT_EQ(MediaProfilesCount("5-CO:xy"), 0);
  // Compressed text that does not unpack reads as empty.
  EXPECT_TRUE(MediaProfilesFromText("not base64 zlib", list, true));
  EXPECT_EQ(list.Count(), 0);
}

// A driver's profile class, made through the class reference.
class TTestVideoProfile : public TMediaProfileVideo {
 public:
  // Keeps the raw text and a fixed frame rate of 12, so the test can tell the derived class from
  // the base.
  void Load(const TVideoProfileRawData& rawData) override { Loaded = rawData; }
  std::int32_t GetFrameRate() const override { return 12; }
  TVideoProfileRawData Loaded;
  SENTROVA_CLASS_INFO(TTestVideoProfile, TMediaProfileVideo)
};

TEST(LibMediaProfiles, VideoProfileClasses) {
  const TMediaProfileVideoClass base = TMediaProfileVideo::StaticClass();
  // The base class gives a frame rate of -1, per-second metrics, equality with itself and an empty
  // saved form.
  std::unique_ptr<TMediaProfileVideo> plain = base->Create("4-RES:5-TXQ:45-TQM:0");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetFrameRate(), -1);
  EXPECT_EQ(plain->GetFrameRateMetric(), TFrameRateMetric::frmSecond);
  EXPECT_TRUE(plain->Compare(*plain, true));
  EXPECT_EQ(plain->Save(), "");

  const TMediaProfileVideoClass derived = TTestVideoProfile::StaticClass();
  // Create on the derived descriptor builds that derived class and passes "raw" to its Load.
  std::unique_ptr<TMediaProfileVideo> made = derived->Create("raw");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->ClassType(), derived);
  EXPECT_EQ(made->GetFrameRate(), 12);
  EXPECT_EQ(static_cast<TTestVideoProfile&>(*made).Loaded, "raw");
  EXPECT_TRUE(derived->InheritsFrom(TMediaProfile::StaticClass()));
}

}  // namespace
}  // namespace sentrova::media
