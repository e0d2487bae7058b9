/*
 * Checks the MIME helpers on their edge cases: recipient splitting and refusal, long non-ASCII
 * header texts split into short encoded words, and refusal of a sender that would inject a header.
 */
#include "server/model/mail/MimeMessage.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "server/core/Utils.h"

namespace dossiva::server::model::mail {
namespace {

using core::TStringUtils;

TEST(MimeRecipients, SplitsAtCommasAndRefusesMalformedAddresses) {
  EXPECT_EQ(ParseRecipients("ana@example.test"), std::vector<std::string>{"ana@example.test"});
  // Display names are stripped, and blanks and an empty trailing item are ignored; text with only
  // commas and blanks gives no address.
  EXPECT_EQ(ParseRecipients(" ana@example.test , Bob Silva <bob@example.test>,"),
            (std::vector<std::string>{"ana@example.test", "bob@example.test"}));
  EXPECT_TRUE(ParseRecipients(" , ").empty());
  // Each of these holds a blank, a line break, no @, a stray angle bracket or trailing text, or an
  // empty local part or host.
  for (const char* bad : {"ana smith@example.test", "ana@example.test\r\nBcc: eve@example.test", "no-at-sign",
                          "<ana@example.test", "Ana <ana@example.test> x", "@example.test", "ana@"}) {
    EXPECT_THROW(ParseRecipients(bad), std::invalid_argument) << bad;
  }
}

// Each encoded word must stay within 75 characters and hold whole UTF-8 characters.
TEST(MimeHeaderText, EncodesIntoShortWordsOfWholeCharacters) {
  EXPECT_EQ(EncodeHeaderText("Password recover"), "Password recover");
  const std::string text = "Relatório ✓ 😀😀😀😀😀😀😀😀😀😀😀😀😀😀 ações e mais ações até o fim da linha";
  const std::string encoded = EncodeHeaderText(text);
  std::string decoded;
  // Splitting at LF and trimming leaves one bare encoded word per folded line.
  for (const auto& line : TStringUtils::Split(encoded, "\n")) {
    std::string word = TStringUtils::Trim(line);
    ASSERT_LE(word.size(), 75u);
    ASSERT_TRUE(word.starts_with("=?UTF-8?B?") && word.ends_with("?=")) << word;
    // Skips the 10-character =?UTF-8?B? prefix and the 2-character ?= suffix.
    const std::string piece = TStringUtils::Base64Decode(word.substr(10, word.size() - 12));
    // A piece never ends inside a character: its last lead byte has all its continuation bytes.
    std::size_t i = 0;
    while (i < piece.size()) {
      const unsigned char lead = static_cast<unsigned char>(piece[i]);
      // The length of a UTF-8 sequence follows from its lead byte; stepping by it lands exactly on
      // the end only when no character is split.
      const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      i += length;
    }
    EXPECT_EQ(i, piece.size()) << word;
    decoded += piece;
  }
  EXPECT_EQ(decoded, text);
  EXPECT_EQ(encoded.find("\r\n", 0) == std::string::npos, false);
  // A line break in the text is encoded rather than kept, so it cannot start a new header.
  EXPECT_EQ(EncodeHeaderText("a\r\nBcc: eve@example.test").find('\n'), std::string::npos);
}

TEST(MimeMessage, RefusesAnInvalidSender) {
  TMimeMessageData data;
  data.SenderAddress = "dossiva@example.test\r\nBcc: eve@example.test";
  data.Recipients = {"ana@example.test"};
  EXPECT_THROW(BuildMimeMessage(data), std::invalid_argument);
}

}  // namespace
}  // namespace dossiva::server::model::mail
