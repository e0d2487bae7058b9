#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "server/vms/Sentrova.h"

namespace dossiva::server::vms {
namespace {

struct TPart {
  std::string Data, ContentType, Params;
  bool operator==(const TPart&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TPart& p) {
  return os << "{" << p.Data << "|" << p.ContentType << "|" << p.Params << "}";
}

struct TResult {
  std::vector<TPart> Parts;
  std::string Rest;  // unconsumed bytes at the end
};

// Feeds the stream in the given chunks the way a streamed answer is read: append,
// parse, drop the consumed front.
TResult Feed(const std::string& stream, const std::vector<std::size_t>& cuts) {
  TResult r;
  std::string buffer;
  std::size_t from = 0;
  auto parse = [&] {
    const std::size_t consumed = TMultipartParser::Parse(
        buffer, [&](std::string_view d, std::string_view t, std::string_view p) {
          r.Parts.push_back({std::string(d), std::string(t), std::string(p)});
        });
    ASSERT_LE(consumed, buffer.size());
    buffer.erase(0, consumed);
  };
  for (std::size_t cut : cuts) {
    buffer += stream.substr(from, cut - from);
    from = cut;
    parse();
  }
  buffer += stream.substr(from);
  parse();
  r.Rest = buffer;
  return r;
}

const std::string kStream =
    "--b\r\n"
    "Content-Type: application/json\r\n"
    "Content-Length: 10\r\n"
    "\r\n"
    "0123456789\r\n"
    "--b\r\n"
    "content-type: text/plain; charset=utf-8\r\n"
    "CONTENT-LENGTH:  3\r\n"
    "\r\n"
    "a\r\n"          // a body holding CR LF
    "\r\n"
    "X-Other: 1\r\n"
    "Content-Length: 4\r\n"  // no type: header block skipped, body read as lines
    "\r\n"
    "abcd\r\n"
    "--b\r\n"
    "Content-Type: application/json\r\n"
    "Content-Length: -5\r\n"  // not a length
    "\r\n"
    "Content-Type: application/octet-stream\r\n"
    "Content-Length: 0\r\n"
    "\r\n"
    "--b\r\n"
    "Content-Type: application/json\r\n"
    "Content-Length: 99999999999\r\n"  // beyond the part cap: treated as no length
    "\r\n"
    "--b\r\n"
    "Content-Type: application/json\r\n"
    "Content-Length: 100\r\n"
    "\r\n"
    "short";

TEST(VmsMultipartParser, OneChunk) {
  const TResult r = Feed(kStream, {});
  const std::vector<TPart> expected{
      {"0123456789", " application/json", ""},
      {"a\r\n", " text/plain", " charset=utf-8"},
      {"", " application/octet-stream", ""},
  };
  EXPECT_EQ(r.Parts, expected);
  // The incomplete last part stays, header lines included.
  EXPECT_EQ(r.Rest, "--b\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\nshort");
}

TEST(VmsMultipartParser, SameResultForEverySplit) {
  const TResult whole = Feed(kStream, {});
  for (std::size_t cut = 0; cut <= kStream.size(); ++cut) {
    const TResult r = Feed(kStream, {cut});
    ASSERT_EQ(r.Parts, whole.Parts) << "split at " << cut;
    ASSERT_EQ(r.Rest, whole.Rest) << "split at " << cut;
  }
  for (std::size_t size = 1; size <= 16; ++size) {
    std::vector<std::size_t> cuts;
    for (std::size_t c = size; c < kStream.size(); c += size) cuts.push_back(c);
    const TResult r = Feed(kStream, cuts);
    ASSERT_EQ(r.Parts, whole.Parts) << "chunks of " << size;
    ASSERT_EQ(r.Rest, whole.Rest) << "chunks of " << size;
  }
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::size_t> cuts;
    for (std::size_t c = 0; c < kStream.size(); c += 1 + random() % 40) cuts.push_back(c);
    const TResult r = Feed(kStream, cuts);
    ASSERT_EQ(r.Parts, whole.Parts) << "round " << round;
    ASSERT_EQ(r.Rest, whole.Rest) << "round " << round;
  }
}

TEST(VmsMultipartParser, PartIsDeliveredOnlyWhenComplete) {
  const std::string head = "Content-Type: application/json\r\nContent-Length: 5\r\n\r\n";
  int calls = 0;
  auto proc = [&](std::string_view d, std::string_view, std::string_view) {
    ++calls;
    EXPECT_EQ(d, "hello");
  };
  EXPECT_EQ(TMultipartParser::Parse(head + "hell", proc), 0u);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(TMultipartParser::Parse(head + "hello", proc), head.size() + 5);
  EXPECT_EQ(calls, 1);
  // A line without its CR LF is not a line yet; a lone CR is not an ending.
  EXPECT_EQ(TMultipartParser::Parse("Content-Type: x\r", proc), 0u);
  EXPECT_EQ(TMultipartParser::Parse("", proc), 0u);
  // A JSON error object with no part headers is never consumed.
  EXPECT_EQ(TMultipartParser::Parse(R"({"Response":{"Code":3,"Message":"No camera"}})", proc), 0u);
}

}  // namespace
}  // namespace dossiva::server::vms
