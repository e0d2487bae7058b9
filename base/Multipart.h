#pragma once
// Multipart bodies read as their bytes arrive, in one of two framings: the parts of a
// MIME body between boundary lines (multipart/form-data uploads), or a stream of parts
// each framed by its own Content-Length (the streamed answers of video-management
// servers). Parts are handed over whole; nothing is delivered twice.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dossiva::base {

struct TMultipartHeader {
  std::string_view Name;   // without surrounding blanks
  std::string_view Value;  // as written after the colon
};

// One complete part. The views point into the reader: valid during the callback only.
struct TMultipartPart {
  std::vector<TMultipartHeader> Headers;  // in order; lines without a colon left out
  std::string_view Body;

  // The value of the first header of that name (ASCII letter case ignored).
  std::optional<std::string_view> Header(std::string_view name) const;
};

using TMultipartProc = std::function<void(const TMultipartPart& part)>;

class TMultipartReader {
 public:
  enum class TState {
    Reading,    // more bytes may follow
    Done,       // the closing boundary line came; later bytes are ignored
    Malformed,  // the bytes cannot be such a body; later bytes are ignored
  };

  // Boundary framing: bytes before the first "--boundary" are skipped; the boundary is
  // followed by CR LF, header lines, an empty line and the body, which runs up to CR LF
  // "--boundary"; "--boundary--" closes the body.
  static TMultipartReader ByBoundary(std::string_view boundary);
  // Length framing: blocks of header lines, each ended by an empty line. A block that
  // names a Content-Type and a Content-Length (digits only, at most maxPartLength) is
  // followed by a body of exactly that many bytes; other blocks (boundary lines, the
  // line break after a body) are passed over. Never done, never malformed.
  static TMultipartReader ByContentLength(std::uint64_t maxPartLength);

  // Takes the next bytes without reading them yet.
  void Append(std::string_view bytes);
  // Hands every part now complete to proc, in order.
  TState Parse(const TMultipartProc& proc);
  TState Feed(std::string_view bytes, const TMultipartProc& proc) {
    Append(bytes);
    return Parse(proc);
  }

  TState State() const { return state_; }
  // The bytes received that are not part of a part handed over yet (length framing: from
  // the start of the block being read).
  std::string_view Pending() const { return buffer_; }
  // Back to the start of a body, nothing pending.
  void Clear();

 private:
  enum class TStep { Preamble, AfterBoundary, HeaderLines, BoundedBody, CountedBody };
  struct THeaderAt {
    std::size_t Name, NameLength, Value, ValueLength;
  };

  TMultipartReader(std::string delimiter, std::uint64_t maxPartLength);
  bool Step(const TMultipartProc& proc);  // false: wait for more bytes
  bool EndOfHeaderLines(const TMultipartProc& proc);
  void Deliver(const TMultipartProc& proc, std::size_t bodyStart, std::size_t bodyLength);
  void Consume(std::size_t count);

  std::string delimiter_;  // "--" + boundary; empty for length framing
  std::uint64_t maxPartLength_ = 0;
  TState state_ = TState::Reading;
  TStep step_;
  std::string buffer_;
  std::size_t pos_ = 0;        // how far the buffer has been read
  std::size_t bodyStart_ = 0;  // BoundedBody, CountedBody
  std::size_t scanFrom_ = 0;   // BoundedBody: where the search for the boundary goes on
  std::uint64_t bodyLength_ = 0;  // CountedBody
  std::vector<THeaderAt> headers_;
};

// ---- MIME header values ---------------------------------------------------------------------

// The value of a parameter ("name=value" or name="value" after a ";") of a header value;
// the parameter name's letter case is ignored. Nothing when it is not there.
std::optional<std::string> HeaderParameter(std::string_view headerValue, std::string_view name);

// The boundary of a "multipart/form-data" content type; nothing for any other type or
// when none is given.
std::optional<std::string> FormDataBoundary(std::string_view contentType);

}  // namespace dossiva::base
