// The media library's translated texts and defaults after each change of
// language, with the localization library's stand-in in its Portuguese, English
// and Spanish form. The program's translation module is made from that
// library's texts: the environment points the library at the stand-in before
// anything translates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/base/ULocalization.h"
#include "lib/base/UTraducao.h"
#include "lib/media/cameras/UCameraData.h"
#include "lib/media/cameras/UCamerasLibrary.h"
#include "lib/media/codecs/UTypes.h"
#include "lib/media/drivers/UMediaDriverMessages.h"

namespace sentrova::media {
namespace {

using namespace sentrova::base;

class TLanguageEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A module made before this would hold the built-in texts only.
    ASSERT_EQ(TD_Traducao::InstancesCreated(), 0) << "something translated while the program loaded";
    SetLocalizationLibraryFileName(LOCALIZATION_DOUBLE);
    LoadLanguageList();
    ASSERT_EQ(GetLanguageName(3), "Spanish");
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new TLanguageEnvironment);

// The stand-in's texts in one language.
struct TLanguageTexts {
  int Index;  // the active language index chosen; 0 is none (the library's first language)
  const char* Message;  // the media driver message of key IDS_N reads "<Message> N"
  const char* Recording;
  const char* Viewing;
  const char* ProfileChangeBookmark;
  const char* SelfHealingBookmark;
};

std::string gTakenText;
void TakeText() { gTakenText = TranslateText("IDS_201000"); }

void ExpectMessagesIn(const TLanguageTexts& texts) {
  const auto table = MediaDriverMessages();
  ASSERT_EQ(table->size(), kMediaDriverMessageCount);
  const std::string word = std::string(texts.Message) + " 100";
  std::vector<std::string> others;  // rows in another language
  for (const TMediaDriverMessage& row : *table)
    if (!row.Msg.starts_with(word)) others.push_back(row.Msg);
  EXPECT_EQ(others, std::vector<std::string>{});
  using enum TMediaDriverMessageID;
  EXPECT_EQ(MediaDriverMessage(midNotSupFrameRateResolutionImageQuality).Msg, word + "00");
  EXPECT_EQ(MediaDriverMessage(midConfigH265).Msg, word + "28");
  EXPECT_EQ(MediaDriverMessage(midDisableHTTPTransport).Msg, word + "27");
}

void ExpectDefaultsIn(const TCameraData& camera, const TLanguageTexts& texts) {
  EXPECT_EQ(camera.MotionDetection.Profile.Profile, texts.Recording);
  EXPECT_EQ(camera.Streaming.Recording.MediaProfile, texts.Recording);
  EXPECT_EQ(camera.Streaming.Visualization.MediaProfile, texts.Viewing);
  EXPECT_EQ(camera.Streaming.Visualization.MobileMediaProfile, texts.Viewing);
  EXPECT_EQ(camera.Streaming.Recording.ProfileChange.Bookmark.Description, texts.ProfileChangeBookmark);
  EXPECT_EQ(camera.Recording.SelfHealing.Bookmark.Description, texts.SelfHealingBookmark);
}

TEST(LibMediaLanguage, EveryTextAndDefaultFollowsEachChangeOfLanguage) {
  const std::vector<TLanguageTexts> steps = {
      {0, "Mensagem", "Gravação", "Visualização", "Troca de perfil de gravação", "Auto-Cura"},
      {2, "Message", "Recording", "Viewing", "Recording profile change", "Self-healing"},
      {3, "Mensaje", "Grabación", "Visualización", "Cambio de perfil de grabación", "Autorreparación"},
      {1, "Mensagem", "Gravação", "Visualização", "Troca de perfil de gravação", "Auto-Cura"},
  };
  TCameraData earlier;
  const TLanguageTexts* previous = nullptr;
  for (const TLanguageTexts& texts : steps) {
    SCOPED_TRACE("language " + std::to_string(texts.Index));
    if (texts.Index > 0) SetActiveLanguageIndex(texts.Index);

    ExpectMessagesIn(texts);
    EXPECT_EQ(RecordingProfileName(), texts.Recording);
    EXPECT_EQ(ViewingProfileName(), texts.Viewing);
    EXPECT_EQ(ProfileChangeBookmarkDefaultDescription(), texts.ProfileChangeBookmark);
    EXPECT_EQ(SelfHealingBookmarkDefaultDescription(), texts.SelfHealingBookmark);
    ExpectDefaultsIn(TCameraData{}, texts);

    // A record made before keeps its values until it is defaulted again.
    if (previous != nullptr) ExpectDefaultsIn(earlier, *previous);
    earlier.SetDefaults();
    ExpectDefaultsIn(earlier, texts);
    previous = &texts;

    // A subscriber added now gets the texts at once, when a language is chosen.
    gTakenText.clear();
    LanguageNotifier().Subscribe(&TakeText, true);
    EXPECT_EQ(gTakenText, ActiveLanguageIndex() > 0 ? texts.SelfHealingBookmark : "");
    LanguageNotifier().Unsubscribe(&TakeText);
  }
}

}  // namespace
}  // namespace sentrova::media
