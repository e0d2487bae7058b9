/*
 * Tests TMultipartReader in its two framings, by boundary and by Content-Length. Each test feeds a
 * byte stream in chunks and collects every delivered part's body and two of its headers. Feed
 * takes the reader by value, so every run starts from a copy of the same fresh reader.
 * ExpectSameForEverySplit compares runs over many chunkings with the whole-stream run, so the
 * reader's result must not depend on where the data is cut. The last test checks HeaderParameter
 * and FormDataBoundary on header values.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "base/Multipart.h"

using namespace dossiva::base;

namespace {

struct TPart {
  std::string Body, ContentType, Disposition;
  // Defaulted equality lets whole part lists compare with ASSERT_EQ; the operator<< below lets
  // failures print them.
  bool operator==(const TPart&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TPart& p) {
  return os << "{" << p.Body << "|" << p.ContentType << "|" << p.Disposition << "}";
}

struct TResult {
  std::vector<TPart> Parts;
  std::string Pending;  // unconsumed bytes at the end
  // Holds only the state returned by the last Feed.
  TMultipartReader::TState State = TMultipartReader::TState::Reading;
};

// Feeds the stream to a fresh reader in the chunks the cut positions make.
TResult Feed(TMultipartReader reader, const std::string& stream, const std::vector<std::size_t>& cuts) {
  TResult r;
  const auto collect = [&](const TMultipartPart& part) {
    // Header values keep the blank after the colon, and a missing header reads as empty. The
    // header lookup ignores case, since the second part of kForm writes its header name in lower
    // case.
    r.Parts.push_back({std::string(part.Body), std::string(part.Header("Content-Type").value_or("")),
                       std::string(part.Header("Content-Disposition").value_or(""))});
  };
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    // Cuts must rise and stay within the stream; a cut equal to the previous one gives an empty
    // chunk. The states these earlier feeds return are not kept.
    reader.Feed(std::string_view(stream).substr(from, cut - from), collect);
    from = cut;
  }
  r.State = reader.Feed(std::string_view(stream).substr(from), collect);
  r.Pending = std::string(reader.Pending());
  return r;
}

// The same result whether the stream comes whole, split at any one byte, in chunks of
// 1 to 16 bytes or in random chunks.
void ExpectSameForEverySplit(const TMultipartReader& reader, const std::string& stream) {
  const TResult whole = Feed(reader, stream, {});
  const auto same = [&](const TResult& r, const std::string& how) {
    ASSERT_EQ(r.Parts, whole.Parts) << how;
    ASSERT_EQ(r.Pending, whole.Pending) << how;
    ASSERT_EQ(r.State, whole.State) << how;
  };
  // Cut 0 and cut size each leave one chunk empty.
  for (std::size_t cut = 0; cut <= stream.size(); ++cut) same(Feed(reader, stream, {cut}), "split at " + std::to_string(cut));
  for (std::size_t size = 1; size <= 16; ++size) {
    std::vector<std::size_t> cuts;
    for (std::size_t c = size; c < stream.size(); c += size) cuts.push_back(c);
    same(Feed(reader, stream, cuts), "chunks of " + std::to_string(size));
  }
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::size_t> cuts;
    // Starts at 0, so the first chunk is always empty. Steps of 1 to 40 bytes from a fixed seed
    // make every round repeatable.
    for (std::size_t c = 0; c < stream.size(); c += 1 + random() % 40) cuts.push_back(c);
    same(Feed(reader, stream, cuts), "round " + std::to_string(round));
  }
}

// ---- boundary framing --------------------------------------------------------------------

const std::string kForm =
    "preamble --xy not yet\r\n"
    "--xyz\r\n"
    "Content-Disposition: form-data; name=\"part_json_incident\"\r\n"
    "Content-Type: application/json\r\n"
    "\r\n"
    "{\"a\":1}\r\n"
    "--xyz\r\n"
    "content-disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
    "\r\n"
    "\x89PNG\r\n--xy\r\n-- body bytes that look like a boundary\r\n"
    "--xyz\r\n"
    "Content-Disposition: form-data; name=\"empty\"\r\n"
    "\r\n"
    "\r\n"
    "--xyz--\r\n"
    "epilogue";

TEST(Multipart, BoundaryFramingInOneChunk) {
  const TResult r = Feed(TMultipartReader::ByBoundary("xyz"), kForm, {});
  // The "--xy" in the preamble and in the file body are only prefixes of the boundary and stay as
  // data. Each body stops before the CR LF that comes ahead of the next boundary line, so the
  // third body is empty.
  const std::vector<TPart> expected{
      {"{\"a\":1}", " application/json", " form-data; name=\"part_json_incident\""},
      {"\x89PNG\r\n--xy\r\n-- body bytes that look like a boundary", "", " form-data; name=\"file\"; filename=\"a.png\""},
      {"", "", " form-data; name=\"empty\""},
  };
  EXPECT_EQ(r.Parts, expected);
  EXPECT_EQ(r.State, TMultipartReader::TState::Done);
  EXPECT_EQ(r.Pending, "");
}

TEST(Multipart, BoundaryFramingSameResultForEverySplit) {
  ExpectSameForEverySplit(TMultipartReader::ByBoundary("xyz"), kForm);
  // Cut short inside the second part: the first part only, and still reading.
  const std::string cut = kForm.substr(0, kForm.find("PNG"));
  ExpectSameForEverySplit(TMultipartReader::ByBoundary("xyz"), cut);
  const TResult r = Feed(TMultipartReader::ByBoundary("xyz"), cut, {});
  EXPECT_EQ(r.Parts.size(), 1u);
  EXPECT_EQ(r.State, TMultipartReader::TState::Reading);
}

TEST(Multipart, BoundaryFramingRefusesWhatIsNoBody) {
  struct TCase {
    const char* Body;
    TMultipartReader::TState State;
    std::size_t Parts;
  };
  // A boundary line with junk after it, or boundary text running on into "XY", is malformed, and
  // any part completed before it stays delivered. Text with no boundary leaves the reader still
  // reading, and a closing boundary alone ends with no parts.
  const TCase cases[] = {
      {"--xyz junk\r\n\r\nbody\r\n--xyz--", TMultipartReader::TState::Malformed, 0},
      {"--xyz\r\nA: 1\r\n\r\none\r\n--xyzXY", TMultipartReader::TState::Malformed, 1},
      {"no boundary at all", TMultipartReader::TState::Reading, 0},
      {"--xyz--", TMultipartReader::TState::Done, 0},
  };
  for (const auto& c : cases) {
    const TResult r = Feed(TMultipartReader::ByBoundary("xyz"), c.Body, {});
    EXPECT_EQ(r.State, c.State) << c.Body;
    EXPECT_EQ(r.Parts.size(), c.Parts) << c.Body;
  }
}

// ---- length framing ------------------------------------------------------------------------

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
    "a\r\n"  // a body holding CR LF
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

// 16 MiB is 16,777,216 bytes; the length 99999999999 in kStream exceeds it.
constexpr std::uint64_t kCap = 16 * 1024 * 1024;

TEST(Multipart, LengthFramingInOneChunk) {
  const TResult r = Feed(TMultipartReader::ByContentLength(kCap), kStream, {});
  // Only parts with a type and a usable length come out; the untyped block, the -5 block and the
  // over-cap block yield nothing. The second body keeps its own CR LF because its length says
  // three bytes.
  const std::vector<TPart> expected{
      {"0123456789", " application/json", ""},
      {"a\r\n", " text/plain; charset=utf-8", ""},
      {"", " application/octet-stream", ""},
  };
  EXPECT_EQ(r.Parts, expected);
  // The incomplete last part stays, header lines included.
  EXPECT_EQ(r.Pending, "--b\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\nshort");
}

TEST(Multipart, LengthFramingSameResultForEverySplit) {
  ExpectSameForEverySplit(TMultipartReader::ByContentLength(kCap), kStream);
}

TEST(Multipart, LengthFramingDeliversOnlyCompleteParts) {
  const std::string head = "Content-Type: application/json\r\nContent-Length: 5\r\n\r\n";
  auto reader = TMultipartReader::ByContentLength(kCap);
  int calls = 0;
  const auto proc = [&](const TMultipartPart& part) {
    ++calls;
    EXPECT_EQ(part.Body, "hello");
  };
  // Five body bytes are announced but four are given, so nothing is delivered until the fifth
  // arrives.
  reader.Feed(head + "hell", proc);
  EXPECT_EQ(calls, 0);
  reader.Feed("o", proc);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(reader.Pending(), "");
  // A line without its CR LF is not a line yet; a lone CR is not an ending.
  reader.Feed("Content-Type: x\r", proc);
  EXPECT_EQ(reader.Pending(), "Content-Type: x\r");
  // A JSON error object with no part headers is never consumed.
  reader.Clear();
  reader.Feed(R"({"Response":{"Code":3,"Message":"No camera"}})", proc);
  EXPECT_EQ(reader.Pending(), R"({"Response":{"Code":3,"Message":"No camera"}})");
  EXPECT_EQ(calls, 1);
}

// ---- header values -------------------------------------------------------------------------

TEST(Multipart, HeaderParametersAndFormBoundary) {
  // A quoted value may hold ';', and names match regardless of case, with blanks allowed around
  // '='. An empty quoted value gives an empty string, and an absent name gives nullopt.
  EXPECT_EQ(HeaderParameter(" form-data; name=\"a;b\"; filename=x.png", "name"), "a;b");
  EXPECT_EQ(HeaderParameter(" form-data; name=\"a;b\"; FileName = x.png ", "filename"), "x.png");
  EXPECT_EQ(HeaderParameter(" form-data; filename=\"\"", "filename"), "");
  EXPECT_EQ(HeaderParameter(" form-data; name=a", "filename"), std::nullopt);
  // The media type matches regardless of case, and quotes around the boundary are removed. An
  // empty boundary or another media type gives nullopt.
  EXPECT_EQ(FormDataBoundary(" Multipart/Form-Data; boundary=\"x y\""), "x y");
  EXPECT_EQ(FormDataBoundary("multipart/form-data;charset=utf-8;BOUNDARY=abc"), "abc");
  EXPECT_EQ(FormDataBoundary("multipart/form-data"), std::nullopt);
  EXPECT_EQ(FormDataBoundary("multipart/form-data; boundary="), std::nullopt);
  EXPECT_EQ(FormDataBoundary("application/json; boundary=abc"), std::nullopt);
}

}  // namespace
