/*
 * Tests the multi-instance support: a string-keyed object dictionary that folds ASCII case, typed
 * instance properties with their defaults, serialization and port derivation, the storage-drive
 * policy text, properties stored under an instance key, parsing of the -instance switch, folder
 * access checks under an active instance, the configuration key table and the policy command
 * messages. Most tests build their objects locally. Tests that touch the configuration store hold
 * a TTestRegistry, and the folder fixture enters instance mode through ReadArgumentsForTesting and
 * leaves it in TearDown.
 */
#include "lib/base/UMultiInstance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/ULibraryLoader.h"
#include "lib/base/UMultiInstanceCommands.h"
#include "lib/base/tests/TestFolders.h"

using namespace sentrova::base;
using sentrova::base::testing::TTempFolder;
using sentrova::base::testing::TTestRegistry;
namespace ip = sentrova::base::instance_properties;

namespace {

namespace fs = std::filesystem;

const std::string kId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// ---- the dictionary

struct TItem {
  // Freed points at a counter shared by several items so that the owning dictionary's frees can be
  // counted; a null pointer counts nothing.
  explicit TItem(int v, int* freed = nullptr) : Value(v), Freed(freed) {}
  ~TItem() {
    if (Freed) ++*Freed;
  }
  int Value;
  int* Freed;
};

TEST(LibBaseObjectDictionary, KeysFoldOnlyAsciiLetters) {
  // Built with false, the dictionary does not own its values: it takes raw pointers and rejects a
  // unique_ptr with a logic_error.
  TStringIndexedObjectDictionary<TItem> dict(false);
  TItem a(1), b(2);
  dict.Add("Port", &a);
  dict.Add("\xC3\x84rger", &b);  // "Ärger"
  EXPECT_EQ(dict.GetValue("PORT"), &a);
  EXPECT_EQ(dict.GetValue("\xC3\x84RGER"), &b);
  EXPECT_EQ(dict.GetValue("\xC3\xA4rger"), nullptr) << "only A-Z fold";
  // Keys that differ only in ASCII case collide, so this Add throws EDuplicateKey.
  EXPECT_THROW(dict.Add("port", &b), EDuplicateKey);
  EXPECT_THROW(dict.Add("x", std::make_unique<TItem>(3)), std::logic_error);
  EXPECT_TRUE(dict.Remove("pOrT"));
  EXPECT_FALSE(dict.ContainsKey("Port"));
  EXPECT_EQ(dict.GetValue("\xC3\x84rger"), &b);
}

TEST(LibBaseObjectDictionary, OwnerFreesRemovedReplacedAndRemaining) {
  int freed = 0;
  {
    TStringIndexedObjectOwnerDictionary<TItem> dict;
    dict.Add("a", std::make_unique<TItem>(1, &freed));
    dict.Add("b", std::make_unique<TItem>(2, &freed));
    dict.Add("c", std::make_unique<TItem>(3, &freed));
    // Removing by the other case of the key frees item 1.
    dict.Remove("A");
    EXPECT_EQ(freed, 1);
    // Replacing b's value frees the old item, so freed becomes 2.
    dict.AddOrSetValue("B", std::make_unique<TItem>(20, &freed));
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(dict.GetValue("b")->Value, 20);
    std::vector<std::string> keys;
    for (const auto& entry : dict) keys.push_back(entry.Key);
    // Iteration follows insertion order and keeps the key as first added, b and not B.
    EXPECT_EQ(keys, (std::vector<std::string>{"b", "c"}));
  }
  // Destroying the dictionary frees the two items left: 2 + 2 = 4.
  EXPECT_EQ(freed, 4);
}

// ---- properties

TEST(LibBaseInstanceProperties, KindsAndDefaults) {
  TMultiInstanceProperties p;
  p.Add("Count", 5);
  // A getter of another kind gives its default, so the integer reads as false or true depending on
  // the default passed, and as "d" for a string.
  EXPECT_FALSE(p.GetBooleanValue("count", false));
  EXPECT_TRUE(p.GetBooleanValue("count", true));
  EXPECT_EQ(p.GetStringValue("Count", "d"), "d");
  EXPECT_EQ(p.GetIntegerValue("COUNT", 0), 5);
  // The same name in another case with the same kind replaces the value, and the count stays 1.
  p.Add("count", 6);
  EXPECT_EQ(p.GetIntegerValue("Count"), 6);
  EXPECT_EQ(p.Count(), 1);
  // Another kind under a used name replaces the property by one of that kind.
  p.Add("Count", "six");
  EXPECT_EQ(p.GetIntegerValue("Count", -1), -1);
  EXPECT_EQ(p.GetStringValue("Count"), "six");
  EXPECT_EQ(p.Count(), 1);

  TMultiInstancePropertyBoolean flag("Flag", true);
  p.Add(flag);
  flag.Value = false;
  // Add stores a copy, so changing flag afterwards does not reach p.
  EXPECT_TRUE(p.GetBooleanValue("flag")) << "the argument stays the caller's";
}

TEST(LibBaseInstanceProperties, DefaultsInOrderAndSerialization) {
  const TQUID id = TQUID::CreateNew(kId);
  TMultiInstanceProperties p;
  // DefaultProperties clears first: Stale is missing from the names checked below.
  p.Add("Stale", 1);
  TMultiInstancePropertiesUtils::DefaultProperties(id, p);
  std::vector<std::string> names;
  for (const auto& entry : p.Items()) names.push_back(entry.Key);
  const std::vector<std::string> expected = {
      "Instance.ID", "Instance.Name", "Instance.Description", "Settings.Ports.Server",
      "Settings.Ports.Server.SSL", "Settings.Ports.API", "Settings.Ports.API.SSL", "Settings.Ports.Web",
      "Settings.Ports.Web.SSL", "Settings.Ports.RTSP", "Settings.Ports.RTSP.SSL",
      "Settings.Ports.Pool.UDP.Start", "Settings.Ports.Pool.UDP.End", "Settings.Ports.Pool.TCP.Start",
      "Settings.Ports.Pool.TCP.End", "Policies.Settings.Server.Port.Lock", "Policies.Settings.Web.Port.Lock",
      "Policies.Settings.RTSP.Port.Lock", "Policies.Settings.Log.System.Dir.Lock",
      "Policies.Process.CPU.Affinity", "Policies.Storage.NetworkMap.Lock", "Policies.Storage.DiskLimit.Lock",
      "Policies.Storage.Drives", "Policies.Users.Admin.Lock"};
  // The defaults come in a fixed order, shown by iterating Items.
  EXPECT_EQ(names, expected);
  EXPECT_EQ(p.GetStringValue(ip::kInstanceID), kId);
  EXPECT_EQ(p.GetIntegerValue(ip::kPortsAPISSL), 8401);
  EXPECT_EQ(p.GetIntegerValue(ip::kPortsPoolTCPEnd), 5000);
  EXPECT_TRUE(p.GetBooleanValue(ip::kServerPortLock));
  EXPECT_FALSE(p.GetBooleanValue(ip::kUsersAdminLock, true));

  TMultiInstanceProperties copy;
  copy.Add("Kept", "yes");
  // Deserialize adds to what is already there, so Kept survives and the count is one more than
  // p's.
  ASSERT_TRUE(copy.Deserialize(p.Serialize()));
  EXPECT_EQ(copy.Count(), p.Count() + 1) << "nothing is cleared first";
  EXPECT_EQ(copy.GetIntegerValue(ip::kPortsWeb), 80);
  EXPECT_TRUE(copy.GetBooleanValue(ip::kWebPortLock));
  EXPECT_EQ(copy.GetStringValue(ip::kInstanceID), kId);
  // Bytes that do not parse give false and leave the properties untouched.
  EXPECT_FALSE(copy.Deserialize({1, 2, 3}));
  EXPECT_EQ(copy.Count(), p.Count() + 1);
}

TEST(LibBaseInstanceProperties, SerializedFormSkipsOtherParameterKinds) {
  TCommParams params;
  params.CreateStringParam("S", "text");
  params.CreateDoubleParam("D", 1.5);
  params.CreateBooleanParam("B", true);
  TMultiInstanceProperties p;
  // Parameters of kinds the properties do not have, here the double, are skipped, leaving two.
  ASSERT_TRUE(p.Deserialize(params.Serialize()));
  EXPECT_EQ(p.Count(), 2);
  EXPECT_EQ(p.GetStringValue("s"), "text");
  EXPECT_TRUE(p.GetBooleanValue("b"));
}

TEST(LibBaseInstanceProperties, NamePrefixes) {
  // Prefix checks ignore case and need the dot after Policies, so the bare word is not a policy.
  EXPECT_TRUE(TMultiInstancePropertiesUtils::IsInstancePolicy("policies.Storage.Drives"));
  EXPECT_FALSE(TMultiInstancePropertiesUtils::IsInstancePolicy("Policies"));
  EXPECT_TRUE(TMultiInstancePropertiesUtils::IsInstancePort("Settings.Ports.Web"));
  // Pool start and end names count as ranges; Settings.Ports.Web is a port but not a range.
  EXPECT_FALSE(TMultiInstancePropertiesUtils::IsInstancePortRange("Settings.Ports.Web"));
  EXPECT_TRUE(TMultiInstancePropertiesUtils::IsInstancePortRange("Settings.Ports.Pool.UDP.End"));
}

TEST(LibBaseInstanceProperties, MakePorts) {
  struct TCase {
    std::int32_t LastPort;
    std::int32_t Base;
  };
  // The cases show the base: the last port rounded up to a whole thousand, at least 9000, and
  // starting again at 9000 above 63000. For example, 9001 gives base 10000, so the server port is
  // 10600 and the pools run from 10000 to 10999.
  for (const TCase& c : {TCase{0, 9000}, TCase{-5, 9000}, TCase{9000, 9000}, TCase{9001, 10000},
                         TCase{9999, 10000}, TCase{63000, 63000}, TCase{63001, 9000}, TCase{2147483647, 9000}}) {
    SCOPED_TRACE(c.LastPort);
    TMultiInstanceProperties p;
    TMultiInstancePropertiesUtils::MakePorts(c.LastPort, p);
    EXPECT_EQ(p.GetIntegerValue(ip::kPortsServer), c.Base + 600);
    EXPECT_EQ(p.GetIntegerValue(ip::kPortsServerSSL), c.Base + 400);
    EXPECT_EQ(p.GetIntegerValue(ip::kPortsAPI), c.Base + 601);
    EXPECT_EQ(p.GetIntegerValue(ip::kPortsAPISSL), c.Base + 401);
    EXPECT_EQ(p.GetIntegerValue(ip::kPortsWeb), c.Base + 80);
    EXPECT_EQ(p.GetIntegerValue(ip::kPortsWebSSL), c.Base + 443);
    EXPECT_EQ(p.GetIntegerValue(ip::kPortsRTSP), c.Base + 554);
    EXPECT_EQ(p.GetIntegerValue(ip::kPortsRTSPSSL), c.Base + 322);
    EXPECT_EQ(p.GetIntegerValue(ip::kPortsPoolUDPStart), c.Base);
    EXPECT_EQ(p.GetIntegerValue(ip::kPortsPoolTCPStart), c.Base);
    EXPECT_EQ(p.GetIntegerValue(ip::kPortsPoolUDPEnd), c.Base + 999);
    EXPECT_EQ(p.GetIntegerValue(ip::kPortsPoolTCPEnd), c.Base + 999);
  }
}

TEST(LibBaseInstanceStorageDrives, PolicyText) {
  TInstanceStorageDriveArray drives{TInstanceStorageDrive::Create("Z", 1)};
  // The text replaces the whole array: the earlier Z entry is gone and only drive D with limit 100
  // remains.
  TInstanceStorageDriveArrayHelper::LoadFromText(drives, "4-CO:121-REC1:5-DRV:D7-LMT:100");
  EXPECT_EQ(drives, (TInstanceStorageDriveArray{{"D", 100}}));

  // Three entries: a two-letter drive and a limit that is no number are skipped.
  TInstanceStorageDriveArrayHelper::LoadFromText(
      drives, "4-CO:322-REC1:6-DRV:DE7-LMT:10021-REC2:5-DRV:e7-LMT:abc38-REC3:5-DRV:f23-LMT:9000000000000000000");
  // Only f remains, and its limit needs 64 bits.
  EXPECT_EQ(drives, (TInstanceStorageDriveArray{{"f", 9000000000000000000}}));
  // Text that does not parse empties the array.
  TInstanceStorageDriveArrayHelper::LoadFromText(drives, "4-CO:x");
  EXPECT_TRUE(drives.empty());

  drives = {TInstanceStorageDrive::Create("d", 1), TInstanceStorageDrive::Create("E", 2)};
  // The lookup ignores case and takes the drive from the front of a path; an empty name finds
  // nothing.
  EXPECT_EQ(TInstanceStorageDriveArrayHelper::IndexOfDrive(drives, "e:\\data"), 1);
  EXPECT_EQ(TInstanceStorageDriveArrayHelper::IndexOfDrive(drives, "D"), 0);
  EXPECT_EQ(TInstanceStorageDriveArrayHelper::IndexOfDrive(drives, ""), -1);
  EXPECT_FALSE(TInstanceStorageDriveArrayHelper::ContainsDrive(drives, "C"));
  TInstanceStorageDrive d = drives[0];
  d.Clear();
  EXPECT_EQ(d, (TInstanceStorageDrive{"", 0}));
}

// ---- stored properties and the instance switch

TEST(LibBaseInstanceProperties, StoredUnderTheInstanceKey) {
  TTestRegistry registry;
  const TQUID id = TQUID::CreateNew(kId);
  TMultiInstanceProperties p;
  TMultiInstancePropertiesUtils::DefaultProperties(id, p);
  p.Add(ip::kInstanceName, "North");
  // 12345 rounds up to base 13000, so the server port is 13600 and the API port 13601, as read
  // back below.
  TMultiInstancePropertiesUtils::MakePorts(12345, p);
  TMultiInstancePropertiesUtils::SaveProperties(id, p);
  {
    // A value stored under another kind reads as the default.
    TConfig config(ctRegistry);
    // Each property is a named value under the instance's key, and booleans are stored as
    // integers.
    ASSERT_TRUE(config.Open("Software\\Sentrova\\Instances\\" + kId, false));
    EXPECT_EQ(config.ReadInteger("Settings.Ports.Server", 0), 13600);
    EXPECT_EQ(config.GetDataType("Policies.Users.Admin.Lock"), cdInteger);
    // Overwriting the integer with a string makes LoadProperties keep the default of 80 for the
    // web port.
    config.WriteString("Settings.Ports.Web", "eighty");
  }
  TMultiInstanceProperties loaded;
  TMultiInstancePropertiesUtils::LoadProperties(id, loaded);
  EXPECT_EQ(loaded.GetStringValue(ip::kInstanceName), "North");
  EXPECT_EQ(loaded.GetIntegerValue(ip::kPortsAPI), 13601);
  EXPECT_EQ(loaded.GetIntegerValue(ip::kPortsWeb), 80);
  // The count is the same, because the mistyped value still yields a property that holds its
  // default.
  EXPECT_EQ(loaded.Count(), p.Count());

  // Only the instance's own key is deleted; the Instances key above it stays.
  TMultiInstancePropertiesUtils::DeleteProperties(id);
  TConfig config(ctRegistry);
  EXPECT_FALSE(config.Open("Software\\Sentrova\\Instances\\" + kId, false));
  ASSERT_TRUE(config.Open("Software\\Sentrova\\Instances", false));
}

TEST(LibBaseInstanceProperties, UnreachableStoreLeavesPropertiesAlone) {
  TTempFolder dir;
  std::ofstream(dir.Path() / "file") << "x";
  // Puts the store's folder below a regular file so the store cannot be created; load and save
  // must then change nothing and not throw.
  TLibrarySettingsOverride settings("registry_folder = " + (dir.Path() / "file" / "registry").string());
  TMultiInstanceProperties p;
  p.Add("Mine", 1);
  TMultiInstancePropertiesUtils::LoadProperties(TQUID::CreateNew(kId), p);
  EXPECT_EQ(p.Count(), 1);
  TMultiInstancePropertiesUtils::SaveProperties(TQUID::CreateNew(kId), p);  // nothing to write to, no raise
}

TEST(LibBaseMultiInstance, InstanceSwitch) {
  const TQUID id = TQUID::CreateNew(kId);
  struct TCase {
    std::vector<std::string> Arguments;
    bool Instance;
  };
  const std::vector<TCase> cases = {
      {{}, false},
      {{"-instance", kId}, true},
      {{"--INSTANCE", kId}, true},
      {{"-Instance:" + kId}, true},
      {{"--instance=" + kId}, true},
      {{"-x", "-instance", kId, "-y"}, true},
      {{"-instance"}, false},
      {{"-instance", "not-an-id"}, false},
      {{"-instance", kId.substr(1)}, false},
      {{"-instances", kId}, false},
      {{"instance", kId}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Arguments));
    // A valid switch gives the parsed id and anything else the null TQUID. The switch may have one
    // or two dashes, any case, and a value after a space, colon or equals sign, anywhere in the
    // arguments; a missing, malformed or truncated id, a longer name, or no dash all fail.
    EXPECT_EQ(TMultiInstance::ParseInstanceSwitch(c.Arguments), c.Instance ? id : TQUID());
  }
}

TEST(LibBaseMultiInstance, SingleInstanceByDefault) {
  // With no switch read, every folder is allowed, the key base carries no id, and the display name
  // is the prefix with nothing after it.
  EXPECT_FALSE(TMultiInstance::IsMultiInstance());
  EXPECT_EQ(TMultiInstance::InstanceIDStr(), "");
  EXPECT_EQ(TMultiInstance::InstanceSubDir(), "");
  EXPECT_EQ(TMultiInstance::InstanceDisplayName(), "Sentrova Server - ");
  EXPECT_EQ(TMultiInstance::InstanceDescription(), "");
  for (const char* folder : {"anything at all", "/", "relative/x", "C:\\x"})
    EXPECT_TRUE(TMultiInstance::CanAccessFolder(folder)) << folder;
  EXPECT_EQ(ConfigKeys().Base, "Software\\Sentrova");
}

// An instance whose drive policy lists "d"; drive D is a temporary folder.
class LibBaseInstanceFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    TMultiInstanceProperties p;
    TMultiInstancePropertiesUtils::DefaultProperties(TQUID::CreateNew(kId), p);
    p.Add(ip::kInstanceName, "Test");
    // The policy lists drive d with a limit; storage_drive_d in the test settings maps that drive
    // to the temporary folder.
    p.Add(ip::kStorageDrives, "4-CO:121-REC1:5-DRV:d7-LMT:100");
    TMultiInstancePropertiesUtils::SaveProperties(TQUID::CreateNew(kId), p);
    // The properties are saved first, then instance mode is entered from simulated arguments; the
    // empty list in TearDown leaves it again.
    TMultiInstance::ReadArgumentsForTesting({"-instance", kId});
  }
  void TearDown() override { TMultiInstance::ReadArgumentsForTesting({}); }

  TTempFolder drive_;
  // Declared after drive_ so that the folder exists when its path goes into the settings; both
  // members are built before SetUp saves to this store.
  TTestRegistry registry_{"storage_drive_d = " + drive_.Path().string() + "\n"};
};

TEST_F(LibBaseInstanceFolders, PolicyDecides) {
  ASSERT_TRUE(TMultiInstance::IsMultiInstance());
  EXPECT_EQ(TMultiInstance::InstanceSubDir(), "Instance " + kId);
  EXPECT_EQ(TMultiInstance::InstanceDisplayName(), "Sentrova Server - Test");

  // GetModuleDir ends with a separator, so parent_path removes only that and gives the program
  // folder itself.
  const fs::path program = fs::path(GetModuleDir()).parent_path();
  const fs::path drive = drive_.Path();
  fs::create_directories(program / "instance_folder_test");
  // A link inside the program folder that points outside it must not let a path through it pass.
  fs::create_symlink("/tmp", program / "instance_folder_test" / "out");
  struct TCase {
    std::string Folder;
    bool Allowed;
  };
  std::string upper = program.string();
  // The upper-cased path is allowed only when it equals the original, so the comparison keeps
  // case.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<TCase> cases = {
      {program.string(), true},
      {program.string() + "/", true},
      {(program / "files" / "x").string(), true},
      {(program / ".." / "x").string(), false},
      {program.string() + "x", false},  // a sibling whose name begins alike
      {(program / "instance_folder_test" / "out" / "x").string(), false},
      {upper, program.string() == upper},
      {drive.string(), true},
      {(drive / "recordings").string(), true},
      {(drive / ".." / "elsewhere").string(), false},
      {"relative/x", false},
      {"", false},
      {"D:\\recordings", false},
  };
  // The program folder and the listed drive's folder are allowed with their sub-paths once .. is
  // resolved; relative, empty and drive-letter paths are refused.
  for (const auto& c : cases) EXPECT_EQ(TMultiInstance::CanAccessFolder(c.Folder), c.Allowed) << c.Folder;
  fs::remove_all(program / "instance_folder_test");
}

TEST_F(LibBaseInstanceFolders, UnlistedDriveIsRefused) {
  // With the folder mapped to drive e, which the policy does not list, access to it is refused.
  TLibrarySettingsOverride settings("storage_drive_e = " + drive_.Path().string() + "\n");
  EXPECT_FALSE(TMultiInstance::CanAccessFolder((drive_.Path() / "x").string()));
}

TEST_F(LibBaseInstanceFolders, IniStoreKeepsToAllowedFolders) {
  TConfig config(ctIniFile);
  // In instance mode an ini file opens only in an allowed folder: the test store's folder and a
  // relative path are refused, and the drive folder is accepted.
  EXPECT_FALSE(config.Open((registry_.Folder() / "x.ini").string(), true));
  EXPECT_FALSE(config.Open("relative.ini", true));
  ASSERT_TRUE(config.Open((drive_.Path() / "x.ini").string(), true));
}

// ---- key table

TEST(LibBaseConfigKeys, Table) {
  // A null id gives the single-instance table; an instance id is added to the base after a space,
  // while the 32-bit base stays the same.
  const TConfigKeyTable single = MakeConfigKeyTable(TQUID());
  EXPECT_EQ(single.Base, "Software\\Sentrova");
  EXPECT_EQ(single.Base32, "Software\\Wow6432Node\\Sentrova");
  EXPECT_EQ(single.DriversAudioG726Endian, "Software\\Sentrova\\Drivers\\Audio\\G726Endian");
  EXPECT_EQ(single.AnalyticsMetadataFiltersColorTags, "Software\\Sentrova\\Analytics\\MetadataFilters\\ColorTags");
  EXPECT_EQ(single.MediaDeviceModels, "Software\\Sentrova\\MediaDeviceModels");
  const TConfigKeyTable instance = MakeConfigKeyTable(TQUID::CreateNew(kId));
  EXPECT_EQ(instance.Base, "Software\\Sentrova " + kId);
  EXPECT_EQ(instance.DriversLPR, "Software\\Sentrova " + kId + "\\Drivers\\LPR");
  EXPECT_EQ(instance.Base32, "Software\\Wow6432Node\\Sentrova");
}

// ---- policy messages

TEST(LibBaseInstancePolicyCommands, RoundTrip) {
  // The policy names are sent as one bytes parameter named Policies.
  TCommCommandGetInstancePolicies ask(std::vector<std::string>{"Policies.Storage.Drives", "Policies.Users.Admin.Lock"});
  TCommParams params;
  ASSERT_TRUE(ask.SaveParams(params));
  EXPECT_EQ(params.ParamType("Policies"), TCommParamType::ptBytes);
  TCommCommandGetInstancePolicies got;
  ASSERT_TRUE(got.LoadParams(params));
  ASSERT_EQ(got.Policies.Count(), 2);
  EXPECT_EQ(got.Policies[1], "Policies.Users.Admin.Lock");
  TCommParams none;
  EXPECT_TRUE(got.LoadParams(none)) << "a missing list reads as an empty one";
  EXPECT_EQ(got.Policies.Count(), 0);

  TCommCommandInstancePolicies answer;
  answer.Policies.Add(ip::kUsersAdminLock, true);
  answer.Policies.Add(ip::kStorageDrives, "4-CO:10-");
  TCommParams answerParams;
  ASSERT_TRUE(answer.SaveParams(answerParams));
  TCommCommandInstancePolicies read;
  ASSERT_TRUE(read.LoadParams(answerParams));
  EXPECT_TRUE(read.Policies.GetBooleanValue(ip::kUsersAdminLock));
  EXPECT_EQ(read.Policies.GetStringValue(ip::kStorageDrives), "4-CO:10-");
  // Unlike the request, the answer needs its parameter, so loading it from empty params fails.
  EXPECT_FALSE(read.LoadParams(none));
}

TEST(LibBaseInstancePolicyCommands, RegisteredByTheStartUp) {
  // Registration fills a global mapping that FreeCommandMapping clears afterwards; each class is
  // found by name and creates a command that reports the same name.
  RunCommandRegistrationProcs();
  for (const char* name : {"TCommCommandGetInstancePolicies", "TCommCommandInstancePolicies"}) {
    const TCommCommandClass found = LocateCommandClass(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->Create()->CommandName(), name);
  }
  FreeCommandMapping();
}

}  // namespace
