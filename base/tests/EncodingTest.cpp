#include <gtest/gtest.h>

#include "base/Encoding.h"

using namespace dossiva::base;

TEST(Encoding, Base64WithAndWithoutLineBreaks) {
  EXPECT_EQ(Base64Encode(""), "");
  EXPECT_EQ(Base64Encode("ab"), "YWI=");
  EXPECT_EQ(Base64Encode("admin:secret"), "YWRtaW46c2VjcmV0");
  EXPECT_EQ(Base64Encode(std::string(58, 'a')).find('\r'), std::string::npos);
  const std::string broken = Base64Encode(std::string(58, 'a'), 76);
  EXPECT_EQ(broken.substr(76, 2), "\r\n");
  EXPECT_EQ(Base64Encode(std::string(57, 'a'), 76).size(), 76u);  // no break after the last line
}

TEST(Encoding, PercentEncodingAndUrlDecoding) {
  EXPECT_EQ(PercentEncode("a b&c=d/é~"), "a%20b%26c%3Dd%2F%C3%A9~");
  EXPECT_EQ(PercentEncode("Name,Timestamp,", ","), "Name,Timestamp,");
  EXPECT_EQ(UrlDecode("a%20b+c%2"), "a b+c%2");
  EXPECT_EQ(UrlDecode("a%20b+c%zz", true), "a b c%zz");
  EXPECT_EQ(UrlDecode(PercentEncode("ação / 100%")), "ação / 100%");
}
