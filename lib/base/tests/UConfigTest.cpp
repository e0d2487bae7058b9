/*
 * Checks TConfig on its two back ends, a registry-style store and ini files. Parameterized cases
 * run on both, with PathFor choosing a key or a file name. Cases for one back end follow. Registry
 * cases read the store files under TTestRegistry's folders to check their text form, file modes,
 * that a damaged store is left as it was, the fallback to a user root when the machine root cannot
 * be made, and that two processes writing one key keep each other's values. Ini cases check that
 * rewriting keeps lines the library does not own, that numbers and dates are written without the
 * locale but read with it, in-memory ini, and that failed deletes throw.
 */
#include "lib/base/UConfig.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "lib/base/UMultiInstance.h"
#include "lib/base/tests/TestFolders.h"

using namespace sentrova::base;
using namespace sentrova::base::testing;

namespace {

namespace fs = std::filesystem;

// A store of each kind, opened on a fresh place inside a temporary folder.
class LibBaseConfig : public ::testing::TestWithParam<TConfigType> {
 protected:
  std::string PathFor(std::string_view name) const {
    // Registry paths are keys under Software\Tests; ini paths are files in registry_'s temporary
    // folder.
    return GetParam() == ctRegistry ? "Software\\Tests\\" + std::string(name)
                                    : (registry_.Folder() / (std::string(name) + ".ini")).string();
  }
  // Each case gets its own instance, so stores written by one case never reach another.
  TTestRegistry registry_;
};

TEST_P(LibBaseConfig, NothingHappensBeforeOpenOrAfterClose) {
  TConfig config(GetParam());
  // Pass 0 runs on a config that was never opened, and pass 1 on one that was opened and closed.
  // In both, every read returns its default, writes and section calls have no effect, and
  // ReadValueNames clears the vector instead of leaving "stale".
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(config.ReadString("a", "d"), "d");
    EXPECT_EQ(config.ReadInteger("a", 7), 7);
    EXPECT_TRUE(config.ReadBoolean("a", true));
    EXPECT_EQ(config.ReadFloat("a", 1.25), 1.25);
    EXPECT_EQ(config.ReadBytes("a", {1, 2}), (TBytes{1, 2}));
    EXPECT_EQ(config.ReadDateTime("a", 3.5), 3.5);
    EXPECT_FALSE(config.ValueExists("a"));
    EXPECT_FALSE(config.OpenSection("s", true));
    EXPECT_EQ(config.GetDataType("a"), cdUnknown);
    config.WriteString("a", "x");
    std::vector<std::string> names{"stale"};
    config.ReadValueNames(names);
    EXPECT_TRUE(names.empty());
    // Open and close again: the second pass runs on a closed store.
    ASSERT_TRUE(config.Open(PathFor("closed"), true));
    config.Close();
    EXPECT_FALSE(config.IsOpen());
    EXPECT_EQ(config.Path(), "");
  }
  // Opening without create succeeds because the first pass created the store.
  ASSERT_TRUE(config.Open(PathFor("closed"), false));
  EXPECT_FALSE(config.ValueExists("a")) << "a write on a closed store must not land anywhere";
}

TEST_P(LibBaseConfig, OpenRules) {
  TConfig config(GetParam());
  // An empty path fails even with create. A missing store without create fails and leaves the
  // config closed.
  EXPECT_FALSE(config.Open("", true));
  EXPECT_FALSE(config.Open(PathFor("missing"), false));
  EXPECT_FALSE(config.IsOpen());
  // One trailing delimiter is dropped.
  ASSERT_TRUE(config.Open(PathFor("X") + (GetParam() == ctRegistry ? "\\" : "/"), true));
  // Path reports the trimmed form without the trailing delimiter.
  EXPECT_EQ(config.Path(), PathFor("X"));
  config.WriteInteger("v", 5);
  TConfig again(GetParam());
  ASSERT_TRUE(again.Open(PathFor("X"), false));
  EXPECT_EQ(again.ReadInteger("v", 0), 5);
}

TEST_P(LibBaseConfig, SectionRules) {
  TConfig config(GetParam());
  ASSERT_TRUE(config.Open(PathFor("sections"), true));
  ASSERT_TRUE(config.OpenSection("One", true));
  config.WriteString("name", "first");
  config.CloseSection();
  ASSERT_TRUE(config.OpenSection("Two", true));
  config.WriteString("name", "second");
  // With a section open, the section operations do nothing.
  EXPECT_FALSE(config.SectionExists("One"));
  EXPECT_FALSE(config.RenameSection("One", "Three"));
  config.DeleteSection("One");
  config.CloseSection();
  // SectionExists ignores case, and the DeleteSection made while "Two" was open did not remove
  // "One".
  EXPECT_TRUE(config.SectionExists("one"));
  EXPECT_TRUE(config.SectionExists("TWO"));
  EXPECT_FALSE(config.SectionExists("Three"));
  // Renaming onto an existing name is refused on both back ends.
  EXPECT_FALSE(config.RenameSection("One", "Two"));

  std::vector<std::string> sections;
  // Names come back as first written, "One" then "Two".
  config.ReadSectionNames(sections);
  EXPECT_EQ(sections, (std::vector<std::string>{"One", "Two"}));

  ASSERT_TRUE(config.OpenSection("One", false));
  // The value written as "name" is found as "NAME".
  EXPECT_EQ(config.ReadString("NAME", ""), "first");
  config.CloseSection();
  config.DeleteSection("One");
  EXPECT_FALSE(config.SectionExists("One"));
  EXPECT_TRUE(config.SectionExists("Two"));
}

TEST_P(LibBaseConfig, ValuesOfEveryKindReadBack) {
  TConfig config(GetParam());
  ASSERT_TRUE(config.Open(PathFor("kinds"), true));
  const TDateTime when = EncodeDateTime(2024, 1, 2, 3, 4, 5, 6);
  config.WriteString("s", "text with \"quotes\" and %");
  config.WriteString("blanks", "  padded  ");
  config.WriteInteger("i", -42);
  config.WriteBoolean("b", true);
  config.WriteFloat("f", 0.1);
  config.WriteBytes("bytes", {0x00, 0xAB, 0xFF});
  config.WriteDate("d", EncodeDate(2024, 1, 2));
  config.WriteTime("t", EncodeTime(3, 4, 5, 6));
  config.WriteDateTime("dt", when);

  TConfig reader(GetParam());
  ASSERT_TRUE(reader.Open(PathFor("kinds"), false));
  // A second config reads the values back, which shows they were stored and not just held in
  // memory. "S" finds "s", and the quotes, percent sign and surrounding blanks are kept.
  EXPECT_EQ(reader.ReadString("S", ""), "text with \"quotes\" and %");
  EXPECT_EQ(reader.ReadString("blanks", ""), "  padded  ");
  EXPECT_EQ(reader.ReadInteger("i", 0), -42);
  EXPECT_TRUE(reader.ReadBoolean("b", false));
  EXPECT_EQ(reader.ReadFloat("f", 0), 0.1);
  EXPECT_EQ(reader.ReadBytes("bytes", {}), (TBytes{0x00, 0xAB, 0xFF}));
  EXPECT_DOUBLE_EQ(reader.ReadDate("d", 0), EncodeDate(2024, 1, 2));
  // Times and date-times are fractions of a day in a double, so these compare within 1e-9 rather
  // than exactly.
  EXPECT_NEAR(reader.ReadTime("t", 0), EncodeTime(3, 4, 5, 6), 1e-9);
  EXPECT_NEAR(reader.ReadDateTime("dt", 0), when, 1e-9);
  // A value that cannot be read as the asked type gives the default.
  EXPECT_EQ(reader.ReadInteger("s", 9), 9);
  EXPECT_EQ(reader.ReadFloat("s", 2.5), 2.5);
  EXPECT_EQ(reader.ReadDateTime("s", 1.0), 1.0);
}

TEST_P(LibBaseConfig, ValueNames) {
  TConfig config(GetParam());
  ASSERT_TRUE(config.Open(PathFor("names"), true));
  ASSERT_TRUE(config.OpenSection("S", true));
  config.WriteString("Name", "text");
  std::vector<std::string> names;
  config.ReadValueNames(names);
  // The registry gives bare value names, while an ini section gives whole "name=value" lines.
  EXPECT_EQ(names, std::vector<std::string>{GetParam() == ctRegistry ? "Name" : "Name=text"});
  // DeleteValue matches the name ignoring case, and deleting a name that was never there is not an
  // error.
  config.DeleteValue("NAME");
  config.DeleteValue("never there");
  EXPECT_FALSE(config.ValueExists("Name"));
}

TEST_P(LibBaseConfig, BackEndOnlyOperations) {
  TConfig config(GetParam());
  ASSERT_TRUE(config.Open(PathFor("only"), true));
  ASSERT_TRUE(config.OpenSection("Old", true));
  config.WriteInteger("v", 1);
  config.CloseSection();
  const fs::path exported = registry_.Folder() / "exported.store";
  // On ini, RenameSection and GetDataType throw ENotSupported with one message, and ExportSection
  // throws it with another.
  if (GetParam() == ctIniFile) {
    try {
      config.RenameSection("Old", "New");
      FAIL() << "no exception";
    } catch (const ENotSupported& e) {
      EXPECT_STREQ(e.what(), "Not supported in Ini File");
    }
    try {
      config.GetDataType("v");
      FAIL() << "no exception";
    } catch (const ENotSupported& e) {
      EXPECT_STREQ(e.what(), "Not supported in Ini File");
    }
    try {
      config.ExportSection("Old", exported.string());
      FAIL() << "no exception";
    } catch (const ENotSupported& e) {
      EXPECT_STREQ(e.what(), "Only supported in Registry");
    }
    return;
  }
  ASSERT_TRUE(config.RenameSection("Old", "New"));
  EXPECT_FALSE(config.SectionExists("Old"));
  ASSERT_TRUE(config.OpenSection("New", false));
  EXPECT_EQ(config.ReadInteger("v", 0), 1);
  EXPECT_EQ(config.GetDataType("v"), cdInteger);
  EXPECT_EQ(config.GetDataType("missing"), cdUnknown);
  config.CloseSection();
  ASSERT_TRUE(config.ExportSection("New", exported.string()));
  // The export starts with the store's header line. Values go under "[]", relative to the exported
  // key, and the file is made owner-only (0600). Exporting a missing section returns false.
  EXPECT_EQ(ReadAll(exported), "SentrovaRegistry 1\n[]\n\"v\"=dword:1\n");
  EXPECT_EQ(ModeOf(exported), 0600u);
  EXPECT_FALSE(config.ExportSection("Missing", exported.string()));
}

// The name lambda gives the two instances readable names, Registry and IniFile.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, LibBaseConfig, ::testing::Values(ctRegistry, ctIniFile),
                         [](const auto& info) { return info.param == ctRegistry ? "Registry" : "IniFile"; });

// ---- registry specifics

TEST(LibBaseConfigRegistry, ValueKinds) {
  TTestRegistry registry;
  TConfig config(ctRegistry);
  ASSERT_TRUE(config.Open("Software\\Kinds", true));
  config.WriteBoolean("yes", true);
  config.WriteBoolean("no", false);
  config.WriteInteger("seven", 7);
  config.WriteFloat("double", 1.5);
  config.WriteString("text", "12");
  // Booleans are stored as integers, 1 or 0, and any non-zero integer reads as true.
  EXPECT_EQ(config.GetDataType("yes"), cdInteger);
  EXPECT_EQ(config.ReadInteger("yes", -1), 1);
  EXPECT_EQ(config.ReadInteger("no", -1), 0);
  EXPECT_TRUE(config.ReadBoolean("seven", false)) << "any value but 0 reads True";
  // A double is stored as a binary value holding its eight in-memory bytes.
  EXPECT_EQ(config.GetDataType("double"), cdBinary);
  TBytes expected(8);
  const double value = 1.5;
  std::memcpy(expected.data(), &value, 8);
  EXPECT_EQ(config.ReadBytes("double", {}), expected);
  // Reads of another kind give the default.
  EXPECT_EQ(config.ReadString("seven", "d"), "d");
  EXPECT_EQ(config.ReadBytes("text", {9}), TBytes{9});
  EXPECT_EQ(config.ReadInteger("text", -1), -1);
  EXPECT_EQ(config.ReadFloat("seven", 2.0), 2.0);
}

TEST(LibBaseConfigRegistry, OneCallReads) {
  TTestRegistry registry;
  {
    // The config closes at the end of the block, before the one-call reads below run.
    TConfig config(ctRegistry);
    ASSERT_TRUE(config.Open("Software\\Sentrova\\Global\\Handles", true));
    config.WriteInteger("MaxMsgPerHandle", 600);
    config.WriteBoolean("Flag", true);
    config.WriteString("Text", "value");
  }
  // Each helper opens the key, reads one value and closes. Key path and value name match ignoring
  // case, and a value of another kind gives the default.
  EXPECT_EQ(ReadRegistryInteger("Software\\Sentrova\\Global\\Handles", "MaxMsgPerHandle", 400), 600);
  EXPECT_EQ(ReadRegistryInteger("Software\\Sentrova\\Global\\Handles", "Missing", 400), 400);
  EXPECT_TRUE(ReadRegistryBoolean("software\\sentrova\\global\\handles", "FLAG", false));
  EXPECT_EQ(ReadRegistryString("Software\\Sentrova\\Global\\Handles", "Text", "d"), "value");
  EXPECT_EQ(ReadRegistryString("Software\\Sentrova\\Global\\Handles", "MaxMsgPerHandle", "d"), "d");
  // A missing key is made by the read.
  EXPECT_EQ(ReadRegistryInteger("Software\\Sentrova\\Global\\ServicesAnnouncement", "Port", 1), 1);
  TConfig config(ctRegistry);
  // Opening without create now succeeds, which shows that the read above made the key.
  EXPECT_TRUE(config.Open("Software\\Sentrova\\Global\\ServicesAnnouncement", false));
}

// The store as the library writes it: the same bytes as the committed fixture
// that the instance process reads.
TEST(LibBaseConfigRegistry, GoldenStoreFile) {
  TTestRegistry registry;
  {
    // The config is scoped so that the store is closed before its file is compared with the
    // fixture.
    TConfig config(ctRegistry);
    ASSERT_TRUE(config.Open("Software\\Sentrova\\Instances\\0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", true));
    config.WriteString("Instance.Name", "Process Test");
    config.WriteString("Instance.Description", "Started with the instance switch");
    config.WriteInteger("Settings.Ports.Server", 9600);
    config.WriteString("Settings.Ports.API", "not a number");
    config.WriteInteger("Policies.Users.Admin.Lock", 7);
  }
  EXPECT_EQ(ReadAll(registry.MachineFolder() / "local_machine.store"),
            ReadAll(fs::path(SENTROVA_TEST_FIXTURES) / "instance_registry.store"));
}

TEST(LibBaseConfigRegistry, StoreFileFormat) {
  TTestRegistry registry;
  {
    TConfig config(ctRegistry);
    ASSERT_TRUE(config.Open("Software\\Format", true));
    config.WriteString("Text", "a \"b\" [c] 100%\tend");
    config.WriteInteger("Negative", -5);
    config.WriteBytes("Empty", {});
    config.WriteBytes("Bytes", {0x01, 0xFE});
    ASSERT_TRUE(config.OpenSection("Sub", true));
    config.WriteString("", "default value");
  }
  const fs::path store = registry.MachineFolder() / "local_machine.store";
  // The store starts with a header and a "[]" root section. Each key has a header with its full
  // path, and the parents are listed first. Values are written as "name"=kind:data. Quotes,
  // brackets, percent and tab in string data are escaped as %XX, integers are signed decimal, and
  // binary is upper-case hex, empty for no bytes. The default value has the empty name.
  EXPECT_EQ(ReadAll(store),
            "SentrovaRegistry 1\n"
            "[]\n"
            "[Software]\n"
            "[Software\\Format]\n"
            "\"Text\"=sz:\"a %22b%22 %5bc%5d 100%25%09end\"\n"
            "\"Negative\"=dword:-5\n"
            "\"Empty\"=binary:\n"
            "\"Bytes\"=binary:01FE\n"
            "[Software\\Format\\Sub]\n"
            "\"\"=sz:\"default value\"\n");
  // The store is owner read/write only, and its folder owner-only.
  EXPECT_EQ(ModeOf(store), 0600u);
  EXPECT_EQ(ModeOf(registry.MachineFolder()), 0700u);

  // Comments, blank lines and "\r\n" are read; the values come back.
  WriteAll(store, "# kept by hand\r\nSentrovaRegistry 1\r\n\r\n[Software\\Hand]\r\n\"n\"=expand_sz:\"%25HOME%25\"\r\n");
  TConfig config(ctRegistry);
  ASSERT_TRUE(config.Open("Software\\Hand", false));
  // The %25 escapes decode to '%' with no environment expansion, and the kind is kept as an
  // expandable string.
  EXPECT_EQ(config.ReadString("n", ""), "%HOME%");
  EXPECT_EQ(config.GetDataType("n"), cdExpandString);

  // A damaged store is left alone: reads give defaults and nothing is written over it.
  const std::string damaged = "SentrovaRegistry 1\n[Software]\n\"x\"=qword:1\n";
  WriteAll(store, damaged);
  // A value kind the parser does not know makes the whole store unreadable. Open fails, the
  // one-call read gives its default, and the file's bytes stay exactly as they were.
  EXPECT_FALSE(config.Open("Software", true));
  EXPECT_EQ(ReadRegistryInteger("Software", "x", 3), 3);
  EXPECT_EQ(ReadAll(store), damaged);
}

TEST(LibBaseConfigRegistry, FallBackToTheUserRoot) {
  TTempFolder dir;
  WriteAll(dir.Path() / "file", "a regular file");
  // The machine root lies below a regular file: it cannot be made, even by root.
  TLibrarySettingsOverride settings("registry_folder = " + (dir.Path() / "file" / "registry").string());
  // XDG_CONFIG_HOME is pointed at the temporary folder, so the user store is made there.
  TScopedEnv user("XDG_CONFIG_HOME", (dir.Path() / "user").string());

  TConfig machine(ctRegistry);
  EXPECT_FALSE(machine.Open("Software\\Sentrova\\Global\\Codecs", true));

  // The one-call read makes the key under the user's root and reads there.
  EXPECT_TRUE(ReadRegistryBoolean("Software\\Sentrova\\Global\\Codecs", "H264", true));
  // The user store is placed below XDG_CONFIG_HOME at this fixed path.
  const fs::path userStore = dir.Path() / "user" / "dossiva" / "registry" / "current_user.store";
  ASSERT_TRUE(fs::exists(userStore));
  EXPECT_NE(ReadAll(userStore).find("[Software\\Sentrova\\Global\\Codecs]\n"), std::string::npos);
  {
    TConfig userConfig(ctRegistry);
    // SetRootKey sends this config to the user store, and writing false there changes what the
    // one-call read returns. That shows the read uses the user root while the machine root cannot
    // be made.
    userConfig.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(userConfig.Open("Software\\Sentrova\\Global\\Codecs", false));
    userConfig.WriteBoolean("H264", false);
  }
  EXPECT_FALSE(ReadRegistryBoolean("Software\\Sentrova\\Global\\Codecs", "H264", true));
  EXPECT_EQ(ModeOf(dir.Path() / "user" / "dossiva" / "registry"), 0700u);
  EXPECT_EQ(ModeOf(userStore), 0600u);
}

TEST(LibBaseConfigRegistry, WritersOfOneKeyKeepEachOthersValues) {
  TTestRegistry registry;
  // Two configs in one process and a forked child all write the same key.
  TConfig a(ctRegistry), b(ctRegistry);
  ASSERT_TRUE(a.Open("Software\\Shared", true));
  ASSERT_TRUE(b.Open("Software\\Shared", true));
  for (int i = 0; i < 5; ++i) {
    a.WriteInteger("a" + std::to_string(i), i);
    b.WriteInteger("b" + std::to_string(i), i);
  }
  // Another process writes the same key at the same time.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TConfig c(ctRegistry);
    bool ok = c.Open("Software\\Shared", true);
    // The child exits through _exit, which skips atexit handlers and test teardown in the forked
    // copy. Its status says whether Open succeeded.
    for (int i = 0; i < 40 && ok; ++i) c.WriteInteger("child" + std::to_string(i), i);
    ::_exit(ok ? 0 : 1);
  }
  for (int i = 0; i < 40; ++i) a.WriteInteger("parent" + std::to_string(i), i);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  TConfig reader(ctRegistry);
  ASSERT_TRUE(reader.Open("Software\\Shared", false));
  std::vector<std::string> names;
  reader.ReadValueNames(names);
  // 5 + 5 + 40 + 40 = 90 names: each write merged into the store's current contents rather than
  // writing back an older copy over the other writers' values.
  EXPECT_EQ(names.size(), 90u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(reader.ReadInteger("child" + std::to_string(i), -1), i);
    EXPECT_EQ(reader.ReadInteger("parent" + std::to_string(i), -1), i);
  }
  EXPECT_EQ(reader.ReadInteger("b4", -1), 4);
}

TEST(LibBaseConfigRegistry, FailedDeletesRaise) {
  TTestRegistry registry;
  TConfig config(ctRegistry);
  ASSERT_TRUE(config.Open("Software\\Del", true));
  config.WriteInteger("v", 1);
  ASSERT_TRUE(config.OpenSection("S", true));
  config.CloseSection();
  // Replacing the store with text that is not a store makes both deletes throw ERegistryException
  // instead of quietly doing nothing.
  WriteAll(registry.MachineFolder() / "local_machine.store", "not a store");
  EXPECT_THROW(config.DeleteValue("v"), ERegistryException);
  EXPECT_THROW(config.DeleteSection("S"), ERegistryException);
}

// ---- ini specifics

TEST(LibBaseConfigIni, CreatesOnlyWhenAsked) {
  TTempFolder dir;
  const fs::path file = dir.Path() / "new.ini";
  TConfig config(ctIniFile);
  // Without create, Open fails and makes no file; with create, it makes an empty file.
  EXPECT_FALSE(config.Open(file.string(), false));
  EXPECT_FALSE(fs::exists(file));
  ASSERT_TRUE(config.Open(file.string(), true));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  // Without create, opening a section that does not exist still succeeds on ini, and reads there
  // give their defaults.
  EXPECT_TRUE(config.OpenSection("Nowhere", false));
  EXPECT_EQ(config.ReadString("x", "default"), "default");
}

TEST(LibBaseConfigIni, RewriteKeepsWhatItDoesNotOwn) {
  TTempFolder dir;
  const fs::path file = dir.Path() / "kept.ini";
  // The file has a BOM, CRLF line ends, a value before any section, comment lines, padding and
  // quotes, all of which the rewrite must keep.
  WriteAll(file,
           "\xEF\xBB\xBF; written by hand\r\n"
           "loose=before any section\r\n"
           "[Main]\r\n"
           "  Name = \"quoted\" \r\n"
           "# a comment\r\n"
           "Port=80\r\n"
           "\r\n"
           "[Other]\r\n"
           "x=1\r\n");
  TConfig config(ctIniFile);
  ASSERT_TRUE(config.Open(file.string(), false));
  ASSERT_TRUE(config.OpenSection("MAIN", false));
  // Blanks around the name and value are trimmed and the quotes stripped; "MAIN" and "name" match
  // ignoring case.
  EXPECT_EQ(config.ReadString("name", ""), "quoted");
  EXPECT_EQ(config.ReadInteger("port", 0), 80);
  // Only Port's line is replaced, keeping the file's spelling of the name. Added goes after the
  // section's last value, before the blank line, and the value that holds line breaks is refused
  // so it cannot add a section.
  config.WriteInteger("PORT", 8080);
  config.WriteString("Added", "new");
  config.WriteString("bad", "line\r\n[Injected]\r\nx=2");  // cannot be held: nothing written
  config.CloseSection();
  EXPECT_EQ(ReadAll(file),
            "\xEF\xBB\xBF; written by hand\r\n"
            "loose=before any section\r\n"
            "[Main]\r\n"
            "  Name = \"quoted\" \r\n"
            "# a comment\r\n"
            "Port=8080\r\n"
            "Added=new\r\n"
            "\r\n"
            "[Other]\r\n"
            "x=1\r\n");
  std::vector<std::string> sections;
  config.ReadSectionNames(sections);
  // Section names come back spelled as in the file.
  EXPECT_EQ(sections, (std::vector<std::string>{"Main", "Other"}));
  // Values outside any section open belong to the section "", headed "[]".
  config.WriteString("top", "level");
  // A new "[]" section is appended, using the CRLF line ends already in the file.
  EXPECT_NE(ReadAll(file).find("[]\r\ntop=level\r\n"), std::string::npos);
}

// A file with LF line ends and one line ending in CR CR LF: rewriting the file
// for another value keeps that line as it was.
TEST(LibBaseConfigIni, RewriteKeepsAStrayCarriageReturn) {
  TTempFolder dir;
  const fs::path file = dir.Path() / "mixed.ini";
  WriteAll(file, "[S]\nv=a\r\r\nw=1\n");
  TConfig config(ctIniFile);
  ASSERT_TRUE(config.Open(file.string(), false));
  ASSERT_TRUE(config.OpenSection("S", false));
  const std::string before = config.ReadString("v", "");
  config.WriteInteger("w", 2);
  // Only w's line is written again; v's line keeps its extra CR, and v still reads the same as
  // before.
  EXPECT_EQ(ReadAll(file), "[S]\nv=a\r\r\nw=2\n");
  EXPECT_EQ(config.ReadString("v", ""), before);
}

TEST(LibBaseConfigIni, NumbersAndDatesAreWrittenInvariant) {
  TTempFolder dir;
  const fs::path file = dir.Path() / "locale.ini";
  const TFormatSettings saved = GetFormatSettings();
  TFormatSettings comma = saved;
  comma.DecimalSeparator = ",";
  comma.ThousandSeparator = ".";
  comma.DateSeparator = "/";
  comma.ShortDateFormat = "dd/mm/yyyy";
  // The global format settings now use a comma decimal separator and day-first dates, so the
  // writes below show whether the locale leaks into the file.
  SetFormatSettings(comma);
  {
    TConfig config(ctIniFile);
    ASSERT_TRUE(config.Open(file.string(), true));
    config.WriteFloat("f", 1.5);
    config.WriteDateTime("dt", EncodeDateTime(2024, 1, 2, 3, 4, 5, 6));
    // The file holds a "." decimal and a year-first date-time with milliseconds. A new file gets
    // LF line ends and a "[]" header for values outside a section.
    EXPECT_EQ(ReadAll(file), "[]\nf=1.5\ndt=2024-01-02 03:04:05.006\n");
    EXPECT_EQ(config.ReadFloat("f", 0), 1.5);
  }
  // Values written under the locale read back too.
  WriteAll(file, "[]\nf=2,5\nd=31/12/2023\ndt=31/12/2023 10:20:30\n");
  TConfig config(ctIniFile);
  ASSERT_TRUE(config.Open(file.string(), false));
  EXPECT_EQ(config.ReadFloat("f", 0), 2.5);
  EXPECT_DOUBLE_EQ(config.ReadDate("d", 0), EncodeDate(2023, 12, 31));
  EXPECT_NEAR(config.ReadDateTime("dt", 0), EncodeDateTime(2023, 12, 31, 10, 20, 30, 0), 1e-9);
  // The settings are global, so they are put back before the next case. Afterwards "2,5" no longer
  // reads as a number.
  SetFormatSettings(saved);
  EXPECT_EQ(config.ReadFloat("f", 7), 7) << "\"2,5\" is no number under a \".\" locale";
}

TEST(LibBaseConfigIni, MemoryIni) {
  TConfig config(ctIniFile);
  // Empty bytes leave the config closed.
  config.OpenMemIni({});
  EXPECT_FALSE(config.IsOpen());
  const std::string text = "\xEF\xBB\xBF[Lang]\r\nName=Portugu\xC3\xAAs\r\nCode=pt\r\n";
  // The text opens with an empty Path. The BOM is skipped and UTF-8 is kept, and the write changes
  // only the in-memory copy, which reads back at once.
  config.OpenMemIni(TBytes(text.begin(), text.end()));
  ASSERT_TRUE(config.IsOpen());
  EXPECT_EQ(config.Path(), "");
  ASSERT_TRUE(config.OpenSection("lang", false));
  EXPECT_EQ(config.ReadString("NAME", ""), "Portugu\xC3\xAAs");
  config.WriteString("Code", "pt-BR");
  EXPECT_EQ(config.ReadString("code", ""), "pt-BR");
}

TEST(LibBaseConfigIni, FailedDeletesRaise) {
  TTempFolder dir;
  const fs::path folder = dir.Path() / "gone";
  fs::create_directory(folder);
  TConfig config(ctIniFile);
  ASSERT_TRUE(config.Open((folder / "x.ini").string(), true));
  config.WriteInteger("v", 1);
  // With the folder gone, the open file cannot be rewritten, so both deletes throw
  // EIniFileException.
  fs::remove_all(folder);
  EXPECT_THROW(config.DeleteValue("v"), EIniFileException);
  EXPECT_THROW(config.DeleteSection("S"), EIniFileException);
}

}  // namespace
