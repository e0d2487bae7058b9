/*
 * Parses multipart bodies as their bytes arrive. Append collects bytes into one buffer, and Parse
 * runs Step, a state machine over Preamble, AfterBoundary, HeaderLines, BoundedBody and
 * CountedBody, until a step needs more bytes or the state leaves Reading. Header lines are kept as
 * offsets into the buffer rather than as views, because Consume erases the read front of the
 * buffer and shifts every stored position. Deliver turns the offsets into views only once a part
 * is complete. HeaderParameter and FormDataBoundary read the parameters of a Content-Type value,
 * which yields the boundary that ByBoundary needs.
 */
#include "base/Multipart.h"

#include <algorithm>

#include "base/AsciiCase.h"

namespace dossiva::base {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Every byte at or below the space character, control characters included, counts as blank at
// either end.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// A Content-Length value: leading blanks, then digits only, at most `limit`.
std::optional<std::uint64_t> PartLength(std::string_view value, std::uint64_t limit) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // The limit is checked after every digit, so a long run of digits fails as soon as it passes
    // it: with limit 100, "1000" fails at its fourth digit.
    if (n > limit) return std::nullopt;
  }
  return n;
}

}  // namespace

// The search is linear and the first match wins, so a repeated header gives its first value.
std::optional<std::string_view> TMultipartPart::Header(std::string_view name) const {
  for (const auto& header : Headers)
    if (EqualsIgnoreCase(header.Name, name)) return header.Value;
  return std::nullopt;
}

// ---- TMultipartReader ----------------------------------------------------------------------

TMultipartReader::TMultipartReader(std::string delimiter, std::uint64_t maxPartLength)
    : delimiter_(std::move(delimiter)), maxPartLength_(maxPartLength) {
  // Clear sets the first step, and that step depends on whether a delimiter was given, so the
  // members must be set before this call.
  Clear();
}

TMultipartReader TMultipartReader::ByBoundary(std::string_view boundary) {
  // Boundary lines in the body are the boundary with two dashes before it; maxPartLength is not
  // used in this framing.
  return TMultipartReader("--" + std::string(boundary), 0);
}

TMultipartReader TMultipartReader::ByContentLength(std::uint64_t maxPartLength) {
  return TMultipartReader(std::string(), maxPartLength);
}

void TMultipartReader::Clear() {
  state_ = TState::Reading;
  // Length framing has no preamble: its first bytes are already header lines.
  step_ = delimiter_.empty() ? TStep::HeaderLines : TStep::Preamble;
  // Swapping with an empty string frees the capacity too, not just the contents.
  std::string().swap(buffer_);
  pos_ = bodyStart_ = scanFrom_ = 0;
  bodyLength_ = 0;
  headers_.clear();
}

void TMultipartReader::Append(std::string_view bytes) {
  // After Done or Malformed, bytes are dropped so the buffer stops growing.
  if (state_ == TState::Reading) buffer_.append(bytes);
}

TMultipartReader::TState TMultipartReader::Parse(const TMultipartProc& proc) {
  // Step returns false when it needs more bytes or has left Reading, so one call hands over every
  // part already complete.
  while (state_ == TState::Reading && Step(proc)) {
  }
  return state_;
}

// Every stored position counts from the buffer's start, so each one moves down by count. The
// callers here run Consume only when headers_ is empty.
void TMultipartReader::Consume(std::size_t count) {
  buffer_.erase(0, count);
  pos_ -= count;
  bodyStart_ = bodyStart_ > count ? bodyStart_ - count : 0;
  scanFrom_ = scanFrom_ > count ? scanFrom_ - count : 0;
  for (auto& header : headers_) header.Name -= count, header.Value -= count;
}

// The views point into buffer_, so the part is valid only until the next Consume. Without a proc,
// the part is dropped.
void TMultipartReader::Deliver(const TMultipartProc& proc, std::size_t bodyStart, std::size_t bodyLength) {
  TMultipartPart part;
  part.Headers.reserve(headers_.size());
  const std::string_view bytes = buffer_;
  for (const auto& at : headers_)
    part.Headers.push_back({bytes.substr(at.Name, at.NameLength), bytes.substr(at.Value, at.ValueLength)});
  part.Body = bytes.substr(bodyStart, bodyLength);
  headers_.clear();
  if (proc) proc(part);
}

bool TMultipartReader::Step(const TMultipartProc& proc) {
  switch (step_) {
    case TStep::Preamble: {
      const auto at = buffer_.find(delimiter_, pos_);
      if (at == std::string::npos) {
        // Keep what could be the start of the boundary; the rest is preamble.
        const std::size_t keep = std::min(buffer_.size(), delimiter_.size() - 1);
        pos_ = buffer_.size() - keep;
        Consume(pos_);
        return false;
      }
      pos_ = at + delimiter_.size();
      Consume(pos_);
      step_ = TStep::AfterBoundary;
      return true;
    }
    case TStep::AfterBoundary: {
      // Two bytes are needed to tell the closing "--" from CR LF.
      if (buffer_.size() - pos_ < 2) return false;
      const std::string_view next = std::string_view(buffer_).substr(pos_, 2);
      if (next == "--") {
        state_ = TState::Done;
        // Anything after the closing boundary is discarded.
        buffer_.clear();
        pos_ = 0;
        return false;
      }
      if (next != kLineEnd) {
        state_ = TState::Malformed;
        return false;
      }
      pos_ += 2;
      step_ = TStep::HeaderLines;
      return true;
    }
    case TStep::HeaderLines: {
      const auto eol = buffer_.find(kLineEnd, pos_);
      if (eol == std::string::npos) return false;
      const std::string_view line = std::string_view(buffer_).substr(pos_, eol - pos_);
      const std::size_t lineStart = pos_;
      pos_ = eol + kLineEnd.size();
      // An empty line ends the block of header lines.
      if (line.empty()) return EndOfHeaderLines(proc);
      const auto colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::size_t nameStart = 0, nameEnd = colon;
        while (nameStart < nameEnd && (line[nameStart] == ' ' || line[nameStart] == '\t')) ++nameStart;
        while (nameEnd > nameStart && (line[nameEnd - 1] == ' ' || line[nameEnd - 1] == '\t')) --nameEnd;
        // The name is trimmed of spaces and tabs; the value keeps everything after the colon, its
        // leading blank included.
        headers_.push_back({lineStart + nameStart, nameEnd - nameStart, lineStart + colon + 1, line.size() - colon - 1});
      }
      return true;
    }
    case TStep::BoundedBody: {
      // The CR LF before the delimiter belongs to the boundary line, not to the body.
      const std::string closing = std::string(kLineEnd) + delimiter_;
      const auto at = buffer_.find(closing, scanFrom_);
      if (at == std::string::npos) {
        // The next search starts where a match could still begin, never before the body. With a
        // 6-byte closing, a body starting at 40 and a 100-byte buffer, it resumes at 95.
        scanFrom_ = std::max(bodyStart_, buffer_.size() - std::min(buffer_.size(), closing.size() - 1));
        return false;
      }
      // Deliver runs before Consume because the part's views point into the bytes that Consume
      // erases.
      Deliver(proc, bodyStart_, at - bodyStart_);
      pos_ = at + closing.size();
      Consume(pos_);
      step_ = TStep::AfterBoundary;
      return true;
    }
    case TStep::CountedBody: {
      // Waits until the whole body is buffered; maxPartLength_ bounds how much can pile up.
      if (buffer_.size() - pos_ < bodyLength_) return false;
      Deliver(proc, pos_, static_cast<std::size_t>(bodyLength_));
      pos_ += static_cast<std::size_t>(bodyLength_);
      Consume(pos_);
      // The line break after a body then reads as an empty block, which EndOfHeaderLines passes
      // over.
      step_ = TStep::HeaderLines;
      return true;
    }
  }
  return false;
}

bool TMultipartReader::EndOfHeaderLines(const TMultipartProc& proc) {
  // In boundary framing, a body always follows, whatever the headers say.
  if (!delimiter_.empty()) {
    step_ = TStep::BoundedBody;
    bodyStart_ = scanFrom_ = pos_;
    return true;
  }
  // Length framing: only a block with a type and a length has a body.
  const std::string_view bytes = buffer_;
  std::optional<std::string_view> type, length;
  for (const auto& at : headers_) {
    const std::string_view name = bytes.substr(at.Name, at.NameLength);
    const std::string_view value = bytes.substr(at.Value, at.ValueLength);
    // Only the first Content-Type and the first Content-Length count.
    if (!type && EqualsIgnoreCase(name, "Content-Type"))
      type = value;
    else if (!length && EqualsIgnoreCase(name, "Content-Length"))
      length = value;
  }
  const auto count = length ? PartLength(*length, maxPartLength_) : std::nullopt;
  // The type needs a non-empty media type before any ";". For example, "image/jpeg; q=1"
  // qualifies, but "; q=1" does not.
  if (type && !type->substr(0, type->find(';')).empty() && count) {
    step_ = TStep::CountedBody;
    bodyLength_ = *count;
    return true;
  }
  // A block without a body is dropped with its header lines, so Pending starts at the next block.
  headers_.clear();
  Consume(pos_);
  return true;
}

// ---- MIME header values ---------------------------------------------------------------------

std::optional<std::string> HeaderParameter(std::string_view headerValue, std::string_view name) {
  // The value is split at each ";" outside quotes. The first piece, the media type itself, is also
  // checked, so it matches if it holds "=".
  std::size_t at = 0;
  while (at < headerValue.size()) {
    // The piece up to the next ";" outside a quoted text.
    std::size_t end = at;
    bool quoted = false;
    for (; end < headerValue.size(); ++end) {
      const char c = headerValue[end];
      // Inside quotes, a backslash skips the next character, so \" does not end the quoted text.
      if (c == '"') quoted = !quoted;
      else if (c == '\\' && quoted && end + 1 < headerValue.size()) ++end;
      else if (c == ';' && !quoted) break;
    }
    const std::string_view piece = headerValue.substr(at, end - at);
    const auto equals = piece.find('=');
    if (equals != std::string_view::npos && EqualsIgnoreCase(TrimBlanks(piece.substr(0, equals)), name)) {
      std::string_view value = TrimBlanks(piece.substr(equals + 1));
      // Only the surrounding quotes are removed; any backslash escapes inside are kept as written.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return std::string(value);
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> FormDataBoundary(std::string_view contentType) {
  // The type is checked only as a prefix of the trimmed value.
  if (!StartsWithIgnoreCase(TrimBlanks(contentType), "multipart/form-data")) return std::nullopt;
  auto boundary = HeaderParameter(contentType, "boundary");
  // An empty boundary is refused, because it would make the delimiter just two dashes.
  if (!boundary || boundary->empty()) return std::nullopt;
  return boundary;
}

}  // namespace dossiva::base
