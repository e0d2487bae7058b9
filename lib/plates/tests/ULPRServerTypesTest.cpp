/*
 * Checks the plate-server settings records: the defaults of API key, session status and server
 * config, the display columns the key and session fill, the engine-key text conversion, the choice
 * of SSL port, and round trips through serialization for a config record and a key list. Columns
 * are found by type through the Text helper, except where a test checks flags that belong to a
 * column's position.
 */
#include <string>

#include <gtest/gtest.h>

#include "lib/plates/ULPRTypes.h"

namespace sentrova::plates {
namespace {

using sentrova::events::TRegistrationExtendedColumnType;

std::string Text(const TRegistrationExtendedColumns& columns, TRegistrationExtendedColumnType type) {
  const int i = columns.IndexOf(type);
  return i < 0 ? "<none>" : columns[i].Value.Str;
}

TEST(LibPlatesServerSettings, ApiKeyDefaultsAndColumns) {
  TLPRServerAPIKeyData key;
  key.SetDefaults();
  EXPECT_EQ(key.Engines, "CARMEN,NEURAL_LABS,OPEN_ALPR,");
  EXPECT_TRUE(key.Activated);
  EXPECT_TRUE(key.Key.IsEmpty());
  key.Name = "Portaria";
  key.Sessions = 3;
  TRegistrationExtendedColumns columns;
  // GetExtendedColumns fills the list passed in. The overload without an argument, used at 39,
  // returns the columns as bytes that Deserialize reads back to the same count.
  key.GetExtendedColumns(columns);
  ASSERT_EQ(columns.Count(), 6);
  // The engine text is built from the default Engines, which ends in a comma, yet it comes out
  // with no trailing empty name.
  EXPECT_EQ(Text(columns, TRegistrationExtendedColumnType::rcEngine), "Carmen, Neural Labs, OpenALPR");
  EXPECT_EQ(Text(columns, TRegistrationExtendedColumnType::rcActivated), "Sim");
  EXPECT_EQ(Text(columns, TRegistrationExtendedColumnType::rcAPIKey), "00000000-0000-0000-0000-000000000000");
  // The sessions column carries both a text and a numeric value, and both are taken from Sessions.
  const auto& sessions = columns[columns.IndexOf(TRegistrationExtendedColumnType::rcSessions)];
  EXPECT_EQ(sessions.Value.Str, "3");
  EXPECT_EQ(sessions.Value.Int64, 3);
  EXPECT_FALSE(columns[0].CanBeHidden);
  EXPECT_EQ(columns[1].Width, 300);

  TRegistrationExtendedColumns fromBytes;
  ASSERT_TRUE(fromBytes.Deserialize(key.GetExtendedColumns()));
  EXPECT_EQ(fromBytes.Count(), 6);
}

TEST(LibPlatesServerSettings, EngineNamesText) {
  const struct {
    const char* Keys;
    const char* Text;
  } cases[] = {{"OSTREL", "Ostrel"},
               {"", ""},
               {"CARMEN,,OPEN_ALPR", "Carmen, , OpenALPR"},
               {"carmen, NOPE ,neural_labs", "Carmen, Neural Labs"},
               {"NOPE", ""}};
  // Keys are matched regardless of case and surrounding spaces, and unknown keys are dropped. An
  // empty entry between two commas still stays as an empty name.
  for (const auto& c : cases) EXPECT_EQ(LPREngineKeysToText(c.Keys), c.Text) << c.Keys;
}

TEST(LibPlatesServerSettings, SessionColumns) {
  TLPRServerSessionStatus session;
  session.SetDefaults();
  EXPECT_EQ(session.Resolution, "0x0");
  {
    TRegistrationExtendedColumns columns;
    session.GetExtendedColumns(columns);
    ASSERT_EQ(columns.Count(), 14);
    // With every counter at zero, the percentage shows as 0% instead of failing on the zero total.
    EXPECT_EQ(Text(columns, TRegistrationExtendedColumnType::rcProcessedFrames), "0 (0%)");
    EXPECT_EQ(Text(columns, TRegistrationExtendedColumnType::rcResolution), "0x0");
  }
  session.ProcessedFrames = 90;
  session.LostFrames = 5;
  session.ErrorFrames = 5;
  session.ProcessedFramesByEngine = 45;
  session.CPUTime = 30000;
  TRegistrationExtendedColumns columns;
  // The second argument is the span that CPUTime is measured against: 30000 of 120000 gives the
  // 25% at 77, and without it, at 80, the CPU column has no percentage. Frame percentages are
  // taken over processed plus lost plus error frames, 90 of 100. The engine count is taken over
  // processed frames, 45 of 90.
  session.GetExtendedColumns(columns, 120000);
  EXPECT_EQ(Text(columns, TRegistrationExtendedColumnType::rcProcessedFrames), "90 (90%)");
  EXPECT_EQ(Text(columns, TRegistrationExtendedColumnType::rcLostFrames), "5 (5%)");
  EXPECT_EQ(Text(columns, TRegistrationExtendedColumnType::rcErrorFrames), "5 (5%)");
  EXPECT_EQ(Text(columns, TRegistrationExtendedColumnType::rcProcessedFramesByEngine), "45 (50%)");
  EXPECT_EQ(Text(columns, TRegistrationExtendedColumnType::rcCPUTime),
            "0 Hora(s), 0 Minuto(s) e 30 Segundo(s) (25%)");
  EXPECT_EQ(columns[columns.IndexOf(TRegistrationExtendedColumnType::rcCPUTime)].Value.Int64, 30000);
  // Refilling the same list replaces what the call at 72 put there, since the first CPU column
  // found now has no percentage.
  session.GetExtendedColumns(columns);
  EXPECT_EQ(Text(columns, TRegistrationExtendedColumnType::rcCPUTime), "0 Hora(s), 0 Minuto(s) e 30 Segundo(s)");
  // Ties go to the even neighbour: 1 of 8 is 12.5%.
  session.ProcessedFrames = 7;
  session.LostFrames = 1;
  session.ErrorFrames = 0;
  session.GetExtendedColumns(columns);
  EXPECT_EQ(Text(columns, TRegistrationExtendedColumnType::rcLostFrames), "1 (12%)");
}

TEST(LibPlatesServerSettings, ConfigDefaultsAndForm) {
  TLPRServerConfig config;
  config.SetDefaults();
  EXPECT_EQ(config.General.Network, "Sentrova LPR");
  EXPECT_EQ(config.TCP.Port, 8611);
  EXPECT_EQ(config.TCP.SSL.Port, 8411);
  EXPECT_EQ(config.TCP.SSL.MinVersion, TSSLVersionMethod::sslVerTLS1_2);
  EXPECT_EQ(config.TCP.SSL.MaxVersion, TSSLVersionMethod::sslVerMax);
  EXPECT_EQ(config.Sessions.BufferSize, 2);
  EXPECT_EQ(config.Sensors.PhysicalImages, 3);
  EXPECT_EQ(config.Sensors.ExternalImages, 3);
  // GetPort gives 0 while UseSSL is off and gives the SSL port once it is on.
  EXPECT_EQ(config.TCP.SSL.GetPort(), 0);
  config.TCP.SSL.UseSSL = true;
  EXPECT_EQ(config.TCP.SSL.GetPort(), 8411);

  config.General.AdminPassword = TSafeString("s3cret");
  TLPRServerConfig loaded;
  // The round trip covers the nested sections and the password held in TSafeString, which reads
  // back through AsString.
  ASSERT_TRUE(sentrova::base::TRecordSerialization::Deserialize(
      loaded, sentrova::base::TRecordSerialization::Serialize(config)));
  EXPECT_EQ(loaded.General.AdminPassword.AsString(), "s3cret");
  EXPECT_TRUE(loaded.TCP.SSL.UseSSL);
  EXPECT_EQ(loaded.TCP.SSL.MinVersion, TSSLVersionMethod::sslVerTLS1_2);
}

TEST(LibPlatesServerSettings, KeyListIndexAndTypeTexts) {
  TLPRServerAPIKeyDataList keys;
  TLPRServerAPIKeyData a, b;
  a.SetDefaults();
  b.SetDefaults();
  b.Key = TQUID::CreateNew("11111111-2222-3333-4444-555555555555");
  keys.Add(a);
  keys.Add(b);
  // IndexOf finds an entry by its Key and gives -1 for a key that is not in the list.
  EXPECT_EQ(keys.IndexOf(b.Key), 1);
  EXPECT_EQ(keys.IndexOf(TQUID::CreateNew("11111111-2222-3333-4444-555555555556")), -1);
  TLPRServerAPIKeyDataList loaded;
  ASSERT_TRUE(loaded.Deserialize(keys.Serialize()));
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded[1].Key, b.Key);
  EXPECT_EQ(loaded[1].Engines, b.Engines);

  EXPECT_EQ(LPRProcessingTypeToText(TLPRProcessingType::lpEdge), "Utilizar LPR da câmera");
  EXPECT_EQ(LPRProcessingTypeToText(TLPRProcessingType::lpNone), "");
  EXPECT_EQ(LPRActivationTypeToText(TLPRActivationType::laConditionalByPreset), "Condicional por preset");
  // A value outside the enumeration gives an empty text, just as lpNone does.
  EXPECT_EQ(LPRActivationTypeToText(static_cast<TLPRActivationType>(9)), "");
}

}  // namespace
}  // namespace sentrova::plates
