/*
 * Checks the whole camera record: its undotted serialized form against the fixtures, and round
 * trips and recovery from bad bytes. Also covered are the change report that hides secrets, the
 * system-object form, credential protection keyed by a library setting, and the extended columns
 * appended to a list. A helper builds a camera with a change in nearly every section, so a section
 * that drops data shows up in a round trip.
 */
#include <gtest/gtest.h>

#include <string>

#include "lib/base/UFuncoes.h"
#include "lib/base/ULibrarySettings.h"
#include "lib/media/cameras/UCameraData.h"
#include "lib/media/tests/CameraFixtures.h"

using namespace sentrova::media;
using sentrova::base::TCommParams;
using sentrova::base::TLibrarySettingsOverride;
using sentrova::media::testing::FromFixture;

namespace {

// Each assignment touches a different section, so a section missing from the round trip or the
// diff shows up.
TCameraData Changed() {
  TCameraData c;
  c.General.Name = "Cam1";
  c.General.Connection.Address = "10.0.0.7";
  c.General.Connection.Username = "admin";
  c.General.Connection.Password = dossiva::base::TSafeString(std::string("s3cret"));
  c.General.Connection.ExtraPorts.push_back(TDeviceDriverExtraConnectionPort::Create("rtsp", 554, true));
  c.MotionDetection.EndInterval = 900;
  c.Audio.Output.Activate = false;
  c.Image.Attributes.Red = 5;
  c.Lens.LensData = {9, 8};
  c.Streaming.Visualization.Timeout = 77;
  c.Recording.Config.RecordingDays = 12;
  c.Rights.LiveView.Users = "a,b";
  c.PTZ.Joystick.ZoomScale = TScale{3, 9};
  c.IO.Output.Scripts = "x";
  c.Events.AudioDetection.Low.DetectionTime = 2.5;
  c.Privacy.PrivacyMode.Logic = TCameraPrivacyModeLogic::cpAllow;
  c.ObjectLinks.ObjectLinks = {1, 2, 3};
  c.OperationalMaps.IconFilename = "x.png";
  return c;
}

}  // namespace

TEST(LibMediaCameraData, SerializeGivesTheGoldenSetOfEachModeWithoutDots) {
  struct Case {
    const char* File;
    TCameraDataSerializationMode Mode;
    bool Relay;
  };
  for (const Case& c : {Case{"full.txt", TCameraDataSerializationMode::cdsFull, true},
                        Case{"view-relay.txt", TCameraDataSerializationMode::cdsView, true},
                        Case{"view-direct.txt", TCameraDataSerializationMode::cdsView, false},
                        Case{"filters.txt", TCameraDataSerializationMode::cdsFilters, true}}) {
    SCOPED_TRACE(c.File);
    TCameraData camera;
    camera.Streaming.Visualization.Relay = c.Relay;
    int count = 0;
    // The record serializes the same sets as the fixtures, but with section names joined to keys
    // without dots, as "GeneralName".
    EXPECT_EQ(camera.Serialize(c.Mode), FromFixture(c.File, count).Serialize());
  }
  TCommParams p;
  ASSERT_TRUE(p.Deserialize(TCameraData{}.Serialize(TCameraDataSerializationMode::cdsFull)));
  EXPECT_TRUE(p.ParamExists("GeneralName"));
  EXPECT_FALSE(p.ParamExists("General.Name"));
}

TEST(LibMediaCameraData, RoundTripAndBadBytes) {
  for (const TCameraData& original : {TCameraData{}, Changed()}) {
    TCameraData back;
    back.General.Name = "other";
    ASSERT_TRUE(back.Deserialize(original.Serialize(TCameraDataSerializationMode::cdsFull)));
    EXPECT_EQ(back.Serialize(TCameraDataSerializationMode::cdsFull),
              original.Serialize(TCameraDataSerializationMode::cdsFull));
  }
  // Empty or unreadable bytes return true and reset the camera to defaults: the name is cleared
  // and the model goes back to its default.
  for (const TBytes& bytes : {TBytes{}, TBytes{0xFF, 0x13, 0x00, 0x7A}}) {
    TCameraData c = Changed();
    EXPECT_TRUE(c.Deserialize(bytes));
    EXPECT_EQ(c.General.Name, "");
    EXPECT_EQ(c.General.Model, "3S Vision N1071");
  }
  // A declared port count larger than the records present makes the whole deserialize fail,
  // whether it is 3 or the 32-bit maximum.
  for (std::int32_t count : {3, 2147483647}) {
    SCOPED_TRACE(count);
    TCommParams p;
    p.CreateIntegerParam("GeneralConnectionExtraPortsCO", count);
    p.CreateBytesParam("GeneralConnectionExtraPortsREC0", TDeviceDriverExtraConnectionPort::Create("a", 1, true).Save());
    TCameraData c;
    EXPECT_FALSE(c.Deserialize(p.Serialize()));
  }
}

TEST(LibMediaCameraData, AnalyseDiffReportsWithoutSecrets) {
  const TCameraData base = Changed();
  std::string diff = "stale";
  // With no difference the result is false, and the stale text is cleared.
  EXPECT_FALSE(base.AnalyseDiff(base, diff));
  EXPECT_EQ(diff, "");

  struct Case {
    const char* Name;
    void (*Change)(TCameraData&);
    const char* Expected;  // the whole text, or its start when it ends with "*"
  };
  // Each changed field gives one CR LF ended line. The password, profiles and scripts are named
  // without values, while the model shows old and new.
  const Case cases[] = {
      {"password", [](TCameraData& c) { c.General.Connection.Password = std::string_view("n3w-secret"); },
       "General.Connection.Password\r\n"},
      {"model", [](TCameraData& c) { c.General.Model = "X"; }, "General.Model: 3S Vision N1071 -> X\r\n"},
      {"profiles", [](TCameraData& c) { c.Streaming.MediaProfiles = "n3w-secret"; }, "Streaming.MediaProfiles\r\n"},
      {"scripts", [](TCameraData& c) { c.IO.Output.Scripts = "n3w-secret"; }, "IO.Output.Scripts\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TCameraData changed = base;
    c.Change(changed);
    EXPECT_TRUE(base.AnalyseDiff(changed, diff));
    EXPECT_EQ(diff, c.Expected);
    EXPECT_EQ(diff.find("n3w-secret"), std::string::npos);
    EXPECT_EQ(diff.find("s3cret"), std::string::npos);
  }
  TCameraData oneUser = base;
  oneUser.Rights.LiveView.Users = "a";
  TCameraData twoUsers = base;
  twoUsers.Rights.LiveView.Users = "a,b";
  // The user-list change names the field and shows the added user, without the text "a,".
  EXPECT_TRUE(oneUser.AnalyseDiff(twoUsers, diff));
  EXPECT_EQ(diff.rfind("Rights.LiveView.Users: ", 0), 0u) << diff;
  EXPECT_NE(diff.find('b'), std::string::npos);
  EXPECT_EQ(diff.find("a,"), std::string::npos) << diff;
}

TEST(LibMediaCameraData, SystemObjectForm) {
  TCameraData c = Changed();
  c.General.Description = "front door";
  c.General.Group = TQUID::CreateNew("{00112233-4455-6677-8899-AABBCCDDEEFF}");
  // Without data the object has no QUID and empty data. Reading it returns false and leaves the
  // camera untouched.
  const TSystemObjectData bare = c.ToSystemObject(false);
  EXPECT_EQ(bare.ObjectType, sentrova::events::TSystemObjectType::soCamera);
  EXPECT_TRUE(bare.ObjectQUID.IsEmpty());
  EXPECT_EQ(bare.ObjectName, "Cam1");
  EXPECT_EQ(bare.ObjectDescription, "front door");
  EXPECT_EQ(bare.ObjectGroup, c.General.Group);
  EXPECT_TRUE(bare.ObjectData.empty());
  TCameraData untouched = c;
  EXPECT_FALSE(untouched.FromSystemObject(bare));
  EXPECT_EQ(untouched.Serialize(TCameraDataSerializationMode::cdsFull), c.Serialize(TCameraDataSerializationMode::cdsFull));
  TCameraData back;
  EXPECT_TRUE(back.FromSystemObject(c.ToSystemObject(true)));
  EXPECT_EQ(back.Serialize(TCameraDataSerializationMode::cdsFull), c.Serialize(TCameraDataSerializationMode::cdsFull));

  // Address and port are copied to both the internal and the external visualization endpoints.
  c.CopyAddressToVisualization();
  EXPECT_EQ(c.Streaming.Visualization.InternalAddress, "10.0.0.7");
  EXPECT_EQ(c.Streaming.Visualization.ExternalAddress, "10.0.0.7");
  EXPECT_EQ(c.Streaming.Visualization.InternalPort, 80);
  EXPECT_EQ(c.Streaming.Visualization.ExternalPort, 80);
}

TEST(LibMediaCameraData, CredentialsAreProtectedUnderTheSetting) {
  // The setting supplies the key, and the derived key depends on the camera name, and for the
  // password also on the user.
  TLibrarySettingsOverride settings("camera_credential_key = k\n");
  EXPECT_EQ(CameraUsernameKey("Cam1").AsString(), "5F9B868872752FF63BB98E61AEB931A1");
  EXPECT_EQ(CameraPasswordKey("Cam1", "admin").AsString(), "06FCEBCE0A7FE3336E22D36074F2BDA6");

  struct Case {
    const char* Name;
    const char* User;
    const char* Password;
  };
  // Includes non-ASCII text and empty credentials. Empty fields must stay empty after encryption.
  for (const Case& v : {Case{"Cam1", "admin", "s3cret"}, Case{"Câmera 1", "usuário", "senha€"}, Case{"Cam1", "", ""}}) {
    SCOPED_TRACE(v.Name);
    TCameraData c;
    c.General.Name = v.Name;
    c.General.Connection.Username = v.User;
    c.General.Connection.Password = std::string_view(v.Password);
    c.SensitiveDataCrypt(TCameraDataCryptMode::cdEncrypt);
    const std::string protectedUser = c.General.Connection.Username;
    const std::string protectedPassword = c.General.Connection.Password.AsString();
    if (*v.User) EXPECT_NE(protectedUser, v.User);
    else EXPECT_EQ(protectedUser, "");
    if (*v.Password) EXPECT_NE(protectedPassword, v.Password);
    else EXPECT_EQ(protectedPassword, "");

    // The copy keeps the encrypted values. Renaming it changes the derived key, so decrypting no
    // longer gives the user back.
    TCameraData renamed = c;
    c.SensitiveDataCrypt(TCameraDataCryptMode::cdDecrypt);
    EXPECT_EQ(c.General.Connection.Username, v.User);
    EXPECT_EQ(c.General.Connection.Password.AsString(), v.Password);
    if (*v.User) {
      renamed.General.Name += "x";
      renamed.SensitiveDataCrypt(TCameraDataCryptMode::cdDecrypt);
      EXPECT_NE(renamed.General.Connection.Username, v.User);

      // A different setting value must produce different protected text for the same camera and
      // user.
      TLibrarySettingsOverride other("camera_credential_key = other\n");
      TCameraData again;
      again.General.Name = v.Name;
      again.General.Connection.Username = v.User;
      again.SensitiveDataCrypt(TCameraDataCryptMode::cdEncrypt);
      EXPECT_NE(again.General.Connection.Username, protectedUser);
    }
  }
  // Absent and empty give the same built-in key.
  TLibrarySettingsOverride empty("camera_credential_key =\n");
  // The built-in key is 32 characters and differs from the one made with "k".
  const std::string builtIn = CameraUsernameKey("Cam1").AsString();
  TLibrarySettingsOverride absent("");
  EXPECT_EQ(CameraUsernameKey("Cam1").AsString(), builtIn);
  EXPECT_NE(builtIn, "5F9B868872752FF63BB98E61AEB931A1");
  EXPECT_EQ(builtIn.size(), 32u);
}

TEST(LibMediaCameraData, ColumnsAreAppended) {
  using enum sentrova::events::TRegistrationExtendedColumnType;
  sentrova::events::TRegistrationExtendedColumns columns;
  columns.Add(rcID, "present", true, true, 10);
  TCameraData c = Changed();
  c.General.Memo = std::string(2000, 'm') + "\r\nend";
  c.Streaming.Recording.SnapshotBuffer = {true, 7};
  c.Recording.Archiving.Activate = true;
  c.Privacy.PrivacyMask.Mask = "352x288,0,10,0,10-";
  // The camera's 50 columns are appended after the existing one. Column 2 is 300 wide, columns 1
  // and 2 are shown by default, and later ones can be hidden.
  c.GetExtendedColumnItems(columns);
  ASSERT_EQ(columns.Count(), 51);
  for (int i = 1; i < columns.Count(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(columns[i].Width, i == 2 ? 300 : 150);
    EXPECT_EQ(columns[i].AutoShow, i <= 2);
    EXPECT_EQ(columns[i].CanBeHidden, i > 2);
  }
  const auto value = [&](sentrova::events::TRegistrationExtendedColumnType type) {
    return columns[columns.IndexOf(type)].Value;
  };
  EXPECT_EQ(columns[1].ColumnType, rcName);
  EXPECT_EQ(columns[50].ColumnType, rcPrivacyMask);
  // The memo column is cut to 1024 characters.
  EXPECT_EQ(value(rcMemo).Str, std::string(1024, 'm'));
  // The snapshot buffer's Int64 holds its count, 7, when on. Archiving days shows the default 2
  // once archiving is active.
  EXPECT_EQ(value(rcRecordingSnapshotBuffer).Int64, 7);
  EXPECT_EQ(value(rcArchivingDays).Int64, 2);
  EXPECT_EQ(value(rcPrivacyMask).Str, sentrova::base::BoolToLocalizedText(true));
  EXPECT_EQ(value(rcTransport).Str, "Auto");
  EXPECT_EQ(value(rcUsername).Str, "admin");
  // No column text may contain the password.
  std::string texts;
  for (const auto& column : columns) texts += column.Value.Str;
  EXPECT_EQ(texts.find("s3cret"), std::string::npos);

  TCameraData plain;
  plain.General.Memo = "a\r\nb";
  // ExtendedColumns returns only the camera's own columns, serialized. Each CR and LF in the memo
  // becomes a space, and inactive archiving shows "0" days.
  ASSERT_TRUE(columns.Deserialize(plain.ExtendedColumns()));
  ASSERT_EQ(columns.Count(), 50);
  EXPECT_EQ(value(rcMemo).Str, "a  b");
  EXPECT_EQ(value(rcRecordingSnapshotBuffer).Str, sentrova::base::BoolToLocalizedText(false));
  EXPECT_EQ(value(rcRecordingSnapshotBuffer).Int64, 0);
  EXPECT_EQ(value(rcArchivingDays).Str, "0");
  EXPECT_EQ(value(rcPrivacyMask).Str, sentrova::base::BoolToLocalizedText(false));
}
