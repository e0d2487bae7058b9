/*
 * Tests GUID text handling. TGuidUtils::IsGUID looks for a braced GUID anywhere in a byte string,
 * and ToStringShorter gives the lower-case form without braces. TStringUtils::ToGUID accepts text
 * with or without braces, and any bad text raises an EError with status 404, code 1023 and the
 * message "Invalid ID".
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Guid.h"
#include "server/core/Errors.h"
#include "server/core/Utils.h"

using namespace dossiva::server::core;
using dossiva::base::TGUID;

namespace {
// The same GUID twice, braced in upper case and bare in lower case, so each test can compare the
// two forms.
constexpr const char* kBraced = "{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39}";
constexpr const char* kShort = "7c1f9a52-3d84-4b6e-9a07-c25e1d8f4b39";
}  // namespace

TEST(GuidUtils, IsGuidNeedsBracesButIsNotAnchored) {
  struct Case {
    std::string text;
    bool expected;
  };
  const Case cases[] = {
      {kBraced, true},
      {"{7c1f9a52-3d84-4b6e-9a07-c25e1d8f4b39}", true},
      {kShort, false},
      {"", false},
      {"id = {7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39} and more", true},
      {"{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B3}", false},
      {"{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39", false},
      {"{ZC1F9A52-3D84-4B6E-9A07-C25E1D8F4B39}", false},
      // Bytes, not characters: text that is no UTF-8 around it does not hide it.
      {"\xFF{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39}\xC3", true},
      {"{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39\xEF\xBD\x9D", false},  // a full-width brace is none
      {std::string(1 << 20, '{') + kBraced, true},
      {std::string(1 << 20, '-') + "{7C1F9A52-3D84-4B6E-9A07}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(TGuidUtils::IsGUID(c.text), c.expected) << c.text.substr(0, 64);
}

TEST(GuidUtils, ToStringShorterGivesTheLowerCaseFormWithoutBraces) {
  EXPECT_EQ(TGuidUtils::ToStringShorter(kBraced), kShort);
  EXPECT_EQ(TGuidUtils::ToStringShorter(TGUID::Parse(kBraced)), kShort);
  // An empty text gives an empty result rather than an error.
  EXPECT_EQ(TGuidUtils::ToStringShorter(""), "");
}

TEST(StringUtils, ToGuidAcceptsWithAndWithoutBracesAndAnswers404ForBadText) {
  const TGUID expected = TGUID::Parse(kBraced);
  // A brace missing on either side is still accepted.
  for (const char* good : {kBraced, kShort, "{7c1f9a52-3d84-4b6e-9a07-c25e1d8f4b39", "7c1f9a52-3d84-4b6e-9a07-c25e1d8f4b39}"})
    EXPECT_EQ(TStringUtils::ToGUID(good), expected) << good;

  // The bad texts include 35 hex digits, no hyphens, doubled braces, a leading space and text that
  // is no GUID at all.
  for (const char* bad : {"", "{}", "abc", "7c1f9a52-3d84-4b6e-9a07-c25e1d8f4b3", "7c1f9a523d844b6e9a07c25e1d8f4b39",
                          "{{7c1f9a52-3d84-4b6e-9a07-c25e1d8f4b39}}", " 7c1f9a52-3d84-4b6e-9a07-c25e1d8f4b39",
                          "'; DROP TABLE users; --"}) {
    try {
      TStringUtils::ToGUID(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const EError& e) {
      EXPECT_EQ(e.HTTPStatusCode(), 404) << bad;
      EXPECT_EQ(e.ApplicationErrorCode(), 1023) << bad;
      EXPECT_EQ(e.Message(), "Invalid ID") << bad;
      EXPECT_STREQ(e.ClassName(), "EError");
    }
  }
}
