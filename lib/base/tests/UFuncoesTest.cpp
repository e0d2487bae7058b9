/*
 * Exercises the base library's general helpers: size, rate, duration, number and date formatting
 * under the process-wide format settings; text comparison and line reading; name/value lookups;
 * path and file-mask tests; Base64 and zlib/gzip coding; Windows-1252 conversion; range and byte
 * helpers; and translation. The fixture resets the shared settings before and after each test, so
 * switching to comma decimals cannot leak into the next test. Expected texts are exact, including
 * the Portuguese unit words the formatters emit.
 */
#include "lib/base/UFuncoes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lib/base/UTraducao.h"

using namespace sentrova::base;

namespace {

// Every test starts from the default settings and leaves them so.
class FuncoesTest : public ::testing::Test {
 protected:
  void SetUp() override { SetFormatSettings(TFormatSettings{}); }
  void TearDown() override { SetFormatSettings(TFormatSettings{}); }
  static void UseCommaDecimals() {
    TFormatSettings fs;
    fs.DecimalSeparator = ",";
    fs.ThousandSeparator = ".";
    SetFormatSettings(fs);
  }
};

// A value moves to the next unit only when it is above 1024 of the current one, and the count is
// truncated. So 1048576 stays 1024 KB, while 1049600 is 1025 KB and prints as 1 MB.
TEST_F(FuncoesTest, ByteSizesStepAboveEachThousandTwentyFour) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "0 Bytes"},           {1024, "1024 Bytes"},       {1025, "1 KB"},
      {1048576, "1024 KB"},     {1049600, "1 MB"},          {-5000, "-5000 Bytes"},
      {1LL << 40, "1024 GB"},   {1025LL << 30, "1 TB"},     {(1LL << 50) * 2, "2 PB"},
      {1025LL << 50, "1 HB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatByteSize(bytes), text) << bytes;
}

TEST_F(FuncoesTest, BitRatesChooseTheirUnitAndUseTheLocaleSeparator) {
  // The argument is bytes per second times eight, so 127 gives 1016 bits. 128 gives exactly 1024
  // bits and already switches to kbits.
  EXPECT_EQ(FormatBitRate(127), "1016 bits/s");
  EXPECT_EQ(FormatBitRate(128), "1.00 kbits/s");
  EXPECT_EQ(FormatBitRate(131072), "1.00 mbits/s");
  EXPECT_EQ(FormatBitRate(134217728), "1.00 gbits/s");
  // In these cases the second argument picks the unit: 4 bytes, 5 KB, 6 MB, while 8 or -1 give
  // empty text. For example, 1536 / 1024 is 1.50.
  EXPECT_EQ(FormatTransferRate(1536, 5), "1.50 KB/s");
  EXPECT_EQ(FormatTransferRate(100, 4), "100 bytes/s");
  EXPECT_EQ(FormatTransferRate(100, 8), "");
  EXPECT_EQ(FormatTransferRate(100, -1), "");
  UseCommaDecimals();
  EXPECT_EQ(FormatBitRate(128), "1,00 kbits/s");
  EXPECT_EQ(FormatTransferRate(3 * 1048576 / 2, 6), "1,50 MB/s");
}

TEST_F(FuncoesTest, DurationsInTheThreeStyles) {
  EXPECT_EQ(FormatDuration(3661, 0), "1 Hora(s), 1 Minuto(s) e 1 Segundo(s)");
  EXPECT_EQ(FormatDuration(3661, 1), "1 Hora(s), 1 Minuto(s), 1 Segundo(s)");
  EXPECT_EQ(FormatDuration(3661, 2), "01:01:01");
  // The worded styles drop zero parts, so 0 gives empty text and 7260 shows no seconds. The clock
  // style keeps zeros and lets hours pass 99.
  EXPECT_EQ(FormatDuration(0, 1), "");
  EXPECT_EQ(FormatDuration(0, 2), "00:00:00");
  EXPECT_EQ(FormatDuration(59, 1), "59 Segundo(s)");
  EXPECT_EQ(FormatDuration(3600, 1), "1 Hora(s)");
  EXPECT_EQ(FormatDuration(7260, 1), "2 Hora(s), 1 Minuto(s)");
  EXPECT_EQ(FormatDuration(3599, 2), "00:59:59");
  EXPECT_EQ(FormatDuration(360000, 2), "100:00:00");
  EXPECT_EQ(FormatDuration(3661, 3), "");
}

TEST_F(FuncoesTest, HoursAsDays) {
  EXPECT_EQ(FormatHoursAsDays(50.25), "2 Dia(s) e 2.2 Hora(s)");  // 2.25 -> 2.2 (half to even)
  EXPECT_EQ(FormatHoursAsDays(5), "0 Dia(s) e 5 Hora(s)");
  UseCommaDecimals();
  EXPECT_EQ(FormatHoursAsDays(26.5), "1 Dia(s) e 2,5 Hora(s)");
}

TEST_F(FuncoesTest, TicksStayRightAcrossTheWrap) {
  // Differences wrap modulo 2^32: from 4294967290 to the wrap is 6 ticks, plus 5 after it gives
  // 11.
  EXPECT_EQ(TickDiff(4294967290u, 5u), 11u);
  EXPECT_EQ(TickDiff(100u, 250u), 150u);
  const std::uint32_t start = TickCount();
  EXPECT_LT(TicksSince(start), 60000u);
}

TEST_F(FuncoesTest, HexadecimalBothWays) {
  EXPECT_EQ(HexStrToBytes("0aFF"), (TBytes{10, 255}));
  // Odd length or any non-hex character makes the whole result empty, not a partial conversion.
  EXPECT_TRUE(HexStrToBytes("0aF").empty());
  EXPECT_TRUE(HexStrToBytes("0g").empty());
  EXPECT_TRUE(HexStrToBytes("").empty());
  EXPECT_EQ(BytesToHexStr(TBytes{0x00, 0x1f, 0xab}), "001FAB");
}

TEST_F(FuncoesTest, ThousandsGroupDigitsOnly) {
  // Only digits are grouped and a leading minus is kept. Other characters are dropped, so 12a34
  // groups as 1234.
  const std::pair<const char*, const char*> cases[] = {
      {"1234567", "1.234.567"}, {"-123456", "-123.456"}, {"12a34", "1.234"},
      {"123", "123"},           {"-123", "-123"},        {"", ""},
      {"1000", "1.000"},
  };
  UseCommaDecimals();
  for (const auto& [in, out] : cases) EXPECT_EQ(FormatThousands(in), out) << in;
  SetFormatSettings(TFormatSettings{});
  EXPECT_EQ(FormatThousands("1234567"), "1,234,567");
}

TEST_F(FuncoesTest, GeneralFloatText) {
  // Plain notation runs from 0.0001 up to 1e14; 1e-5 and 1e15 switch to E notation. 0.1 + 0.2
  // prints as 0,3, so fewer digits are shown than a double holds.
  const std::pair<double, const char*> cases[] = {
      {1.5, "1,5"},        {-0.25, "-0,25"},     {100, "100"},
      {0.0001, "0,0001"},  {0.00001, "1E-5"},    {1e15, "1E15"},
      {1e14, "100000000000000"}, {0.1 + 0.2, "0,3"}, {0, "0"},
      {1.5e-7, "1,5E-7"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(FloatToStrSep(v, ".", ","), text) << v;
}

TEST_F(FuncoesTest, TextHashFoldsOnlyAsciiLetters) {
  // a and A hash alike because ASCII letters are folded, but é and É differ because other letters
  // are not.
  EXPECT_EQ(TextHash(""), 0u);
  EXPECT_EQ(TextHash("a"), 1610651424u);
  EXPECT_EQ(TextHash("A"), 1610651424u);
  EXPECT_EQ(TextHash("AB"), 2499094369u);
  EXPECT_EQ(TextHash("Camera"), 1504907909u);
  EXPECT_EQ(TextHash("é"), 3892407608u);
  EXPECT_EQ(TextHash("É"), 3355523800u);
  EXPECT_EQ(TextHash("日本"), 703942315u);  // counted in UTF-16 units
  EXPECT_TRUE(TextEqualsAscii("CaMeRa", "camera"));
  EXPECT_FALSE(TextEqualsAscii("É", "é"));
  EXPECT_FALSE(TextEqualsAscii("ab", "abc"));
}

TEST_F(FuncoesTest, LocaleLikeComparison) {
  // TextEquals also folds accented capitals, but an accent still makes a different letter.
  EXPECT_TRUE(TextEquals("Ação", "AÇÃO"));
  EXPECT_FALSE(TextEquals("acao", "ação"));
  EXPECT_EQ(TextCompare("abc", "ABC"), 0);
  EXPECT_LT(TextCompare("ábaco", "abelha"), 0);  // accents weigh after letters
  EXPECT_LT(TextCompare("a", "B"), 0);
  // StrCompare is case-sensitive: letters order first, and lower case comes before upper case of
  // the same letter.
  EXPECT_LT(StrCompare("a", "A"), 0);
  EXPECT_GT(StrCompare("B", "a"), 0);
  EXPECT_NE(StrCompare("abc", "ABC"), 0);
  // The first argument is the prefix. Case is ignored but accents are not.
  EXPECT_TRUE(TextStartsWith("CAM", "câmera") == false);
  EXPECT_TRUE(TextStartsWith("CÂM", "câmera"));
  EXPECT_TRUE(TextContains("Servidor Principal", "PRINC"));
  EXPECT_FALSE(TextContains("Servidor", "x"));
  EXPECT_EQ(LowerCase("ÁÇÃO Ÿ ДОМ"), "áção ÿ дом");
  EXPECT_EQ(UpperCase("ação ÿ ß"), "AÇÃO Ÿ ß");
}

TEST_F(FuncoesTest, ReadTextLineConsumesOneLineEnd) {
  std::string line = "unchanged";
  // The return counts the characters consumed, line end included: ab plus CR LF is 4, and the next
  // read at 5 gets cd.
  EXPECT_EQ(ReadTextLine("ab\r\ncd", 1, line, false), 4);
  EXPECT_EQ(line, "ab");
  EXPECT_EQ(ReadTextLine("ab\r\ncd", 5, line, false), 2);
  EXPECT_EQ(line, "cd");
  line = "kept";
  // With the last argument true a line end is required. Without one the result is -1 and the
  // output string keeps its old text.
  EXPECT_EQ(ReadTextLine("ab\r\ncd", 5, line, true), -1);
  EXPECT_EQ(line, "kept");
  EXPECT_EQ(ReadTextLine("", 1, line, false), -1);
  EXPECT_EQ(ReadTextLine("ab\n\rcd", 0, line, true), 3);  // LF then CR: the line ends at LF
  EXPECT_EQ(line, "ab");
  EXPECT_EQ(ReadTextLine("é\rx", 1, line, true), 2);  // counted in UTF-16 units
  EXPECT_EQ(line, "é");

  const char bytes[] = "first\nsecond";
  // The byte variant works the same way on a length-limited buffer: first plus LF is 6 bytes.
  EXPECT_EQ(ReadUTF8Line(bytes, 12, line, true), 6);
  EXPECT_EQ(line, "first");
  EXPECT_EQ(ReadUTF8Line(bytes + 6, 6, line, true), -1);
  EXPECT_EQ(ReadUTF8Line(nullptr, 6, line, false), -1);
  EXPECT_EQ(ReadUTF8Line(bytes, 0, line, false), -1);
  const char ansi[] = "caf\xe9\r\n";
  // Windows-1252 input comes back as UTF-8, so E9 becomes é. The count is still in input bytes.
  EXPECT_EQ(ReadAnsiLineStr(ansi, 6, line, true), 6);
  EXPECT_EQ(line, "café");
}

TEST_F(FuncoesTest, NameValueLookups) {
  std::string name, value;
  // Name and value are trimmed and the split is at the first separator, so the value may hold more
  // separators.
  EXPECT_TRUE(SplitNameValue(" Port = 554 ", "=", name, value));
  EXPECT_EQ(name, "Port");
  EXPECT_EQ(value, "554");
  EXPECT_FALSE(SplitNameValue("Port 554", "=", name, value));
  EXPECT_TRUE(SplitNameValue("a=b=c", "=", name, value));
  EXPECT_EQ(value, "b=c");

  // Entries without the separator are skipped, and names match ignoring case and blanks.
  EXPECT_TRUE(FindNameValueInArray({"x=1", "junk", "USER = Ana"}, "=", "user", value));
  EXPECT_EQ(value, "Ana");
  EXPECT_FALSE(FindNameValueInArray({"x=1"}, "=", "user", value));
  EXPECT_TRUE(FindNameValueInDelimited("a:1; b : 2 ;c:3;", ';', ":", "B", value));
  EXPECT_EQ(value, "2");
  EXPECT_TRUE(FindNameValueInLines("a=1\r\nb=2\nc=3", "=", "c", value));
  EXPECT_EQ(value, "3");
  EXPECT_FALSE(FindNameValueInLines("", "=", "c", value));
}

TEST_F(FuncoesTest, FindBytesAndLineBreaks) {
  const char data[] = "--boundary\r\nbody";
  // The result is the zero-based offset of the first match. An empty pattern or data shorter than
  // the pattern gives -1.
  EXPECT_EQ(FindBytes(data, 16, "\r\n"), 10);
  EXPECT_EQ(FindBytes(data, 16, "zz"), -1);
  EXPECT_EQ(FindBytes(data, 16, ""), -1);
  EXPECT_EQ(FindBytes(data, 2, "---"), -1);
  // CR and LF each become a space, so CR LF turns into two spaces.
  EXPECT_EQ(ReplaceLineBreaks("a\r\nb\nc"), "a  b c");
}

TEST_F(FuncoesTest, PathTexts) {
  // Case is ignored and the child needs a component after the parent, so the parent plus a
  // trailing separator is not inside.
  EXPECT_TRUE(IsPathInside("C:\\Video", "c:\\video\\Cam1"));
  EXPECT_FALSE(IsPathInside("C:\\Video", "C:\\Video\\"));
  EXPECT_TRUE(SamePath("C:\\Video", "c:\\VIDEO\\"));
  EXPECT_TRUE(SameOrInsidePath("/var/lib", "/var/lib/"));
  EXPECT_TRUE(IsPathInside("/var/lib", "/var/lib/dossiva"));
  // The parent must end at a separator in the child, and an empty parent does not match.
  EXPECT_FALSE(IsPathInside("/var/lib", "/var/library"));
  EXPECT_FALSE(IsPathInside("", "/etc"));
  // Blanks are trimmed and the separator style already in the path is appended. An all-blank path
  // comes back unchanged.
  EXPECT_EQ(NormalizeDirPath(" /data "), "/data/");
  EXPECT_EQ(NormalizeDirPath("C:\\data"), "C:\\data\\");
  EXPECT_EQ(NormalizeDirPath("   "), "   ");

  std::string root;
  // A drive root is a letter, colon and backslash. A digit letter or a leading slash has none.
  EXPECT_TRUE(GetDriveRoot("d:\\x", root));
  EXPECT_EQ(root, "d:\\");
  EXPECT_FALSE(HasDriveRoot("1:\\x"));
  EXPECT_FALSE(HasDriveRoot("/x"));

  std::string rest;
  // Leading blanks and the drive root are skipped. The rest after the first component goes to
  // rest, which is empty when no separator follows.
  EXPECT_EQ(ExtractFirstDirName(" C:\\Video\\Cam1\\a.mp4", rest), "Video");
  EXPECT_EQ(rest, "Cam1\\a.mp4");
  EXPECT_EQ(ExtractFirstDirName("logs", rest), "logs");
  EXPECT_EQ(rest, "");
  EXPECT_EQ(ExtractFirstDirName("a/b", rest), "a");
  EXPECT_EQ(rest, "b");
}

TEST_F(FuncoesTest, FileMasksCompareNameAndExtension) {
  // Name and extension, taken after the last dot, match separately and without case. In these
  // cases a star matches only a whole part, and a.* fails on a.tar.gz because the name is a.tar.
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"Report.TXT", "*.txt", true},  {"Report.TXT", "rep*.txt", false},
      {"Report.TXT", "*.*", true},    {"Report.TXT", "report.*", true},
      {"Report.TXT", "*.doc", false}, {"Report", "*", true},
      {"a.tar.gz", "*.gz", true},     {"a.tar.gz", "a.*", false},
  };
  for (const auto& [file, mask, match] : cases)
    EXPECT_EQ(MatchesFileMask(file, mask), match) << file << " " << mask;
}

TEST_F(FuncoesTest, Base64) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  // Encoding pads with = to a multiple of four characters, and each coded text must decode back to
  // its plain text.
  for (const auto& [plain, coded] : cases) {
    EXPECT_EQ(Base64EncodeAnsi(plain), coded);
    EXPECT_EQ(Base64DecodeToUTF8(coded), plain);
  }
  EXPECT_EQ(Base64EncodeStr("é€"), "6YA=");  // Windows-1252 E9 80
  EXPECT_EQ(Base64DecodeBytes("Zm9v\r\nYmFy"), AnsiToBytes("foobar"));
  EXPECT_EQ(Base64EncodeBytes(TBytes{0xff, 0xfe}), "//4=");
}

TEST_F(FuncoesTest, ZlibRoundTripsAndRefusesGarbage) {
  constexpr std::size_t kLimit = 1 << 20;
  // Five thousand equal bytes compress well, so the packed form must be shorter, and empty input
  // packs to nothing.
  const TBytes plain = AnsiToBytes(std::string(5000, 'x') + "end");
  const TBytes packed = CompressBytes(plain);
  ASSERT_FALSE(packed.empty());
  EXPECT_EQ(packed[0], 0x78);  // zlib header
  EXPECT_LT(packed.size(), plain.size());
  const auto unpacked = DecompressBytes(packed, kLimit);
  EXPECT_TRUE(unpacked.Ok());
  EXPECT_EQ(unpacked.Data, plain);
  EXPECT_TRUE(CompressBytes({}).empty());

  const std::string text = "Câmera 日本 ação";
  const std::string b64 = CompressStrToBase64(text);
  EXPECT_FALSE(b64.empty());
  EXPECT_EQ(DecompressStrFromBase64(b64), text);
  EXPECT_EQ(CompressStrToBase64(""), "");
  EXPECT_EQ(DecompressStrFromBase64("!!!"), "");
}

// "Sentrova\n" as zlib (level 9) and as gzip (gzip -n -9) write it.
const TBytes kZlibSentrova = {0x78, 0xda, 0x0b, 0x4e, 0xcd, 0x2b, 0x29, 0xca, 0x2f,
                              0x4b, 0xe4, 0x02, 0x00, 0x11, 0xfa, 0x03, 0x5d};
const TBytes kGzipSentrova = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0x0b,
                              0x4e, 0xcd, 0x2b, 0x29, 0xca, 0x2f, 0x4b, 0xe4, 0x02, 0x00, 0x4d,
                              0x4c, 0xff, 0x52, 0x09, 0x00, 0x00, 0x00};

TEST_F(FuncoesTest, DecompressionTellsDamagedFromOversized) {
  const TBytes sentrova = AnsiToBytes("Sentrova\n");
  // Two gzip members back to back must both be unpacked, giving the text twice.
  const TBytes twoMembers = ConcatBytes({kGzipSentrova, kGzipSentrova});
  const TBytes trailing = ConcatBytes({kZlibSentrova, AnsiToBytes("junk")});
  struct TCase {
    const char* Name;
    TBytes Data;
    std::size_t Limit;
    TDecompressStatus Status;
    std::string Text;
  };
  // The limit is the largest unpacked size allowed and is inclusive: 9 bytes fit a limit of 9, and
  // a limit of 8 gives dsOverLimit. Over-limit and undecodable results carry no data. Bytes after
  // a complete zlib stream are ignored, while cut streams, plain text and empty input are
  // undecodable.
  const std::vector<TCase> cases = {
      {"zlib", kZlibSentrova, 9, TDecompressStatus::dsOk, "Sentrova\n"},
      {"gzip", kGzipSentrova, 9, TDecompressStatus::dsOk, "Sentrova\n"},
      {"gzip members", twoMembers, 18, TDecompressStatus::dsOk, "Sentrova\nSentrova\n"},
      {"bytes after the stream", trailing, 9, TDecompressStatus::dsOk, "Sentrova\n"},
      {"zlib over the limit", kZlibSentrova, 8, TDecompressStatus::dsOverLimit, ""},
      {"gzip members over the limit", twoMembers, 17, TDecompressStatus::dsOverLimit, ""},
      {"zlib cut short", TBytes(kZlibSentrova.begin(), kZlibSentrova.end() - 4), 100,
       TDecompressStatus::dsUndecodable, ""},
      {"gzip cut short", TBytes(kGzipSentrova.begin(), kGzipSentrova.end() - 3), 100,
       TDecompressStatus::dsUndecodable, ""},
      {"not compressed", sentrova, 100, TDecompressStatus::dsUndecodable, ""},
      {"empty", {}, 100, TDecompressStatus::dsUndecodable, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto result = DecompressBytes(c.Data, c.Limit);
    EXPECT_EQ(result.Status, c.Status);
    EXPECT_EQ(BytesToString(result.Data), c.Text);
  }

  // A small stream that unpacks far beyond its caller's limit stops at the limit.
  const TBytes bomb = CompressBytes(TBytes(16 << 20, 0));
  // Sixteen MiB of zeros pack to under 64 KiB, so the limit must stop the output. A limit equal to
  // the real size unpacks fully.
  ASSERT_LT(bomb.size(), 64u << 10);
  EXPECT_EQ(DecompressBytes(bomb, 1 << 20).Status, TDecompressStatus::dsOverLimit);
  EXPECT_TRUE(DecompressBytes(bomb, 16 << 20).Ok());
}

TEST_F(FuncoesTest, AnsiIsWindows1252) {
  // Characters outside Windows-1252 become one ? per code point; the emoji is two UTF-16 units yet
  // gives one ?.
  EXPECT_EQ(Utf8ToAnsi("€ é ü"), "\x80 \xe9 \xfc");
  EXPECT_EQ(AnsiToUtf8("\x80\x99\xe9"), "€™é");
  EXPECT_EQ(Utf8ToAnsi("日😀"), "??");
}

TEST_F(FuncoesTest, DatesAreDaysSince18991230) {
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
  EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(2000, 1, 1, 12, 0, 0, 0), 36526.5);
  const TDateTimeParts p = DecodeDateTime(EncodeDateTime(2024, 2, 29, 23, 59, 58, 999));
  EXPECT_EQ(p.Year, 2024);
  EXPECT_EQ(p.Month, 2);
  EXPECT_EQ(p.Day, 29);
  EXPECT_EQ(p.Hour, 23);
  EXPECT_EQ(p.Minute, 59);
  EXPECT_EQ(p.Second, 58);
  EXPECT_EQ(p.MSec, 999);
  // Impossible calendar dates throw EConvertError; here it is 29 February in a non-leap year.
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  // NaN and values outside the accepted day range throw. -693593 is still accepted and falls in
  // year 1.
  for (double bad : {std::nan(""), 1e300, -1e300, 2958466.0, -693594.0})
    EXPECT_THROW(DecodeDateTime(bad), EConvertError) << bad;
  EXPECT_EQ(DecodeDateTime(-693593.0).Year, 1);

  // -1 passes through unchanged. Dates are read day first with slashes, and two-digit years 00 and
  // 99 become 2000 and 1999.
  EXPECT_EQ(StrToDateOrNone("-1"), -1.0);
  EXPECT_EQ(StrToDateOrNone("01/01/2000"), 36526.0);
  EXPECT_EQ(StrToDateOrNone("1/1/00"), 36526.0);
  EXPECT_EQ(StrToDateOrNone("31/12/99"), EncodeDate(1999, 12, 31));
  EXPECT_THROW(StrToDateOrNone("2000-01-01"), EConvertError);
  EXPECT_THROW(StrToDateOrNone("31/02/2000"), EConvertError);
  EXPECT_THROW(StrToDateOrNone(""), EConvertError);

  const TDateTime a = EncodeDateTime(2024, 5, 6, 7, 8, 9, 100);
  EXPECT_TRUE(SameDateTimeSeconds(a, EncodeDateTime(2024, 5, 6, 7, 8, 9, 900)));
  EXPECT_FALSE(SameDateTimeSeconds(a, EncodeDateTime(2024, 5, 6, 7, 8, 10, 100)));
  EXPECT_DOUBLE_EQ(SecondsToDateTime(86400 * 2 + 3600), 2.0 + 1.0 / 24);

  const TDateTime now = NowDateTime();
  EXPECT_NEAR(TimePointToDateTime(DateTimeToTimePoint(now)), now, 1.0 / 86400000 * 2);
}

TEST_F(FuncoesTest, DateTimeTextsFollowTheFormatSettings) {
  const TDateTime t = EncodeDateTime(2024, 5, 6, 7, 8, 9, 45);
  // The defaults print year-month-day with dashes, and a value with no fraction prints without a
  // time.
  EXPECT_EQ(DateTimeToStr(t), "2024-05-06 07:08:09");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 5, 6)), "2024-05-06");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", t), "2024-05-06 07:08:09.045");
  // nn is minutes and zzz milliseconds, quoted text is literal, and / prints the current date
  // separator, a dash here.
  EXPECT_EQ(FormatDateTime("d/m/yy h:mm 'at' \"x\"", t), "6-5-24 7:08 at x");
  TFormatSettings br;
  br.DateSeparator = "/";
  br.ShortDateFormat = "dd/mm/yyyy";
  br.LongTimeFormat = "hh:nn";
  br.DecimalSeparator = ",";
  SetFormatSettings(br);
  EXPECT_EQ(DateTimeToStr(t), "06/05/2024 07:08");
  EXPECT_EQ(DateToStr(t), "06/05/2024");
  EXPECT_EQ(TimeToStr(t), "07:08");
  EXPECT_EQ(FloatToStr(2.5), "2,5");
  // Values less than a millisecond apart compare as equal.
  EXPECT_EQ(CompareDateTime(t, t + 0.1 / 86400000), 0);
  EXPECT_EQ(CompareDateTime(t, t + 1.0 / 86400), -1);
  EXPECT_EQ(CompareDateTime(t + 1, t), 1);
}

TEST_F(FuncoesTest, RangesAndScaling) {
  // 5 in 0..10 maps to 50 in 0..100. Without the flag 11 extrapolates to 110; with it these cases
  // give 0.
  EXPECT_DOUBLE_EQ(MapToRange(0, 10, 5, 0, 100, true), 50);
  EXPECT_DOUBLE_EQ(MapToRange(0, 10, 11, 0, 100, true), 0);
  EXPECT_DOUBLE_EQ(MapToRange(0, 10, 11, 0, 100, false), 110);
  EXPECT_DOUBLE_EQ(MapToRange(10, 0, 5, 0, 100, true), 0);
  // X scales by 200/100 and Y by 50/100, so 10, 20, 30, 40 become 20, 10, 60, 20.
  EXPECT_EQ(ScaleRect({10, 20, 30, 40}, 100, 100, 200, 50), (TRect{20, 10, 60, 20}));
  EXPECT_EQ(ScaleRect({-1, 5, 101, 5}, 100, 100, 10, 10), (TRect{0, 0, 0, 0}));  // 0.5 -> 0
  EXPECT_EQ(ScaleRect({15, 0, 0, 0}, 100, 100, 10, 10).Left, 2);                  // 1.5 -> 2
  EXPECT_EQ(EnsureRangeInt(5, 0, 3), 3);
  EXPECT_EQ(EnsureRangeInt(-5, 0, 3), 0);
  EXPECT_DOUBLE_EQ(EnsureRangeFloat(0.5, 0, 1), 0.5);
  EXPECT_EQ(MaxInt64(1LL << 40, 3), 1LL << 40);
  EXPECT_EQ(MinInt32(-1, 3), -1);
}

TEST_F(FuncoesTest, ByteHelpers) {
  EXPECT_EQ(ReverseBytes16A(0x1234), 0x3412);
  EXPECT_EQ(ReverseBytes32A(0x11223344u), 0x44332211u);
  EXPECT_EQ(ReverseBytes32B(1), 0x01000000);
  EXPECT_EQ(ReverseBytes32C(ReverseBytes32C(1.5f)), 1.5f);
  EXPECT_EQ(ConcatBytes({{1, 2}, {}, {3}}), (TBytes{1, 2, 3}));
  std::uint8_t buf[6] = {1, 2, 3, 4, 5, 6};
  // Source and target overlap, so a plain forward copy would repeat the first byte.
  MoveBytes(buf + 1, buf, 4);  // overlapping
  EXPECT_EQ(BufferToBytes(buf, 6), (TBytes{1, 1, 2, 3, 4, 6}));
  ZeroBytes(buf, 2);
  EXPECT_TRUE(MemEqual(buf, "\0\0", 2));
}

TEST_F(FuncoesTest, BooleanTexts) {
  EXPECT_EQ(BoolToBitStr(true), "1");
  EXPECT_TRUE(BitStrToBool("1"));
  EXPECT_FALSE(BitStrToBool("true"));
  EXPECT_EQ(BoolToTrueFalseStr(false), "False");
  EXPECT_EQ(BoolToLocalizedText(true), "Sim");
  EXPECT_EQ(BoolToLocalizedText(false), "Não");
  EXPECT_EQ(BoolToLocalizedTextAlt(false), "Inativo");
}

TEST_F(FuncoesTest, TranslationFallsBackToTheKey) {
  EXPECT_EQ(TranslateText("IDS_11002"), "Sim");
  EXPECT_EQ(TranslateText("IDS_70017"), "Login");
  EXPECT_EQ(TranslateText("IDS_70062"), "Terminou");
  EXPECT_EQ(TranslateText("IDS_99999"), "IDS_99999");
  // %s and %d are filled in order from the list, and %% gives one percent sign.
  EXPECT_EQ(FormatPlaceholders("%s de %d, 100%%", {"1", "2"}), "1 de 2, 100%");
}

}  // namespace
