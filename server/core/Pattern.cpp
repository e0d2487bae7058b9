/*
 * Wraps one compiled RE2 program per TPattern. The constructor picks UTF-8 or Latin-1 reading,
 * turns off RE2's own logging, caps its memory and turns a compile failure into EPatternError.
 * Every query first passes Readable, so in UTF-8 mode an ill-formed text answers false or nullopt
 * without reaching RE2. The three queries differ only in the anchor they pass and in whether
 * submatch pieces are collected.
 */
#include "server/core/Pattern.h"

#include <re2/re2.h>

#include "base/Utf.h"

namespace dossiva::server::core {

namespace {

re2::StringPiece Piece(std::string_view text) { return re2::StringPiece(text.data(), text.size()); }

}  // namespace

TPattern::TPattern(std::string_view pattern, TEncoding encoding) : encoding_(encoding) {
  RE2::Options options;
  options.set_encoding(encoding == TEncoding::Utf8 ? RE2::Options::EncodingUTF8 : RE2::Options::EncodingLatin1);
  options.set_log_errors(false);  // a refused pattern is the caller's to report
  options.set_max_mem(kMaxMemory);
  regex_ = std::make_unique<RE2>(Piece(pattern), options);
  if (!regex_->ok()) throw EPatternError("invalid regular expression: " + regex_->error());
}

TPattern::~TPattern() = default;
TPattern::TPattern(TPattern&&) noexcept = default;
TPattern& TPattern::operator=(TPattern&&) noexcept = default;

bool TPattern::Readable(std::string_view text) const {
  return encoding_ == TEncoding::Bytes || base::IsValidUtf8(text);
}

bool TPattern::FullMatch(std::string_view text) const {
  return Readable(text) && regex_->Match(Piece(text), 0, text.size(), RE2::ANCHOR_BOTH, nullptr, 0);
}

bool TPattern::Search(std::string_view text) const {
  return Readable(text) && regex_->Match(Piece(text), 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

std::optional<std::vector<std::string>> TPattern::SearchGroups(std::string_view text) const {
  if (!Readable(text)) return std::nullopt;
  // One piece per capturing group plus one for group 0, so "(a)(b)?" needs 3. RE2 leaves a group
  // that took no part with a null data pointer, and the loop below turns that into an empty
  // string.
  std::vector<re2::StringPiece> pieces(static_cast<std::size_t>(regex_->NumberOfCapturingGroups()) + 1);
  if (!regex_->Match(Piece(text), 0, text.size(), RE2::UNANCHORED, pieces.data(), static_cast<int>(pieces.size())))
    return std::nullopt;
  std::vector<std::string> groups;
  groups.reserve(pieces.size());
  for (const auto& piece : pieces) groups.emplace_back(piece.data() ? std::string(piece.data(), piece.size()) : std::string());
  return groups;
}

}  // namespace dossiva::server::core
