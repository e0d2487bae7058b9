/*
 * Creates, compares and converts 16-byte ids. New fills them from OpenSSL's generator, falling
 * back to std::random_device, and sets the version-4 and variant bits. ToString prints through the
 * TGUID view, so the first three groups appear as little-endian integers. FromString reverses this
 * with a fixed table of digit positions. FromString and FromBytes clear the id first, and
 * CreateNew(text) and IsValidQUID both call FromString.
 */
#include "lib/base/UQUID.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "base/Encoding.h"

namespace sentrova::base {
namespace {

// RAND_bytes takes an int count. The fallback draws one random_device result per byte and keeps
// its low eight bits.
void RandomBytes(std::uint8_t* out, std::size_t n) {
  if (RAND_bytes(out, static_cast<int>(n)) == 1) return;
  std::random_device rd;  // the kernel's generator, should OpenSSL's fail
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(rd());
}

}  // namespace

TQUID TQUID::CreateNew() {
  TQUID q;
  q.New();
  return q;
}

TQUID TQUID::CreateNew(std::string_view quid) {
  TQUID q;
  q.FromString(quid);
  return q;
}

bool TQUID::IsValidQUID(std::string_view value) {
  TQUID scratch;
  return scratch.FromString(value);
}

// Orders by the raw bytes in memory order, not by the text form. The first group is stored low
// byte first, so ids whose text differs only there compare by that group's last two digits first.
int TQUID::Compare(const TQUID& left, const TQUID& right) {
  for (std::size_t i = 0; i < 16; ++i)
    if (left.Bytes[i] != right.Bytes[i]) return left.Bytes[i] < right.Bytes[i] ? -1 : 1;
  return 0;
}

TQUID& TQUID::New() {
  RandomBytes(Bytes.data(), Bytes.size());
  // Version 4 (random) and the RFC 4122 variant, as the platform generator marks them.
  Bytes[7] = static_cast<std::uint8_t>((Bytes[7] & 0x0F) | 0x40);
  Bytes[8] = static_cast<std::uint8_t>((Bytes[8] & 0x3F) | 0x80);
  return *this;
}

bool TQUID::IsEmpty() const {
  for (auto b : Bytes)
    if (b != 0) return false;
  return true;
}

TGUID TQUID::ToGUID() const {
  TGUID g;
  std::memcpy(&g, Bytes.data(), 16);
  return g;
}

void TQUID::FromGUID(const TGUID& guid) { std::memcpy(Bytes.data(), &guid, 16); }

std::string TQUID::ToString() const {
  const TGUID g = ToGUID();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.8x-%.4x-%.4x-%.2x%.2x-%.2x%.2x%.2x%.2x%.2x%.2x",
                static_cast<unsigned>(g.D1), static_cast<unsigned>(g.D2),
                static_cast<unsigned>(g.D3), g.D4[0], g.D4[1], g.D4[2], g.D4[3], g.D4[4],
                g.D4[5], g.D4[6], g.D4[7]);
  return std::string(buf, 36);
}

bool TQUID::FromString(std::string_view quid) {
  Clear();
  if (quid.size() != 36) return false;
  // Text position (0-based) of each byte's two digits, in memory order, and the
  // dash positions checked after each group.
  struct Step {
    int textPos;   // first digit of the pair, or -1 for a dash check
    int dashPos;
    int offset;
  };
  // Example: text beginning "12345678-" stores 0x78 at offset 0 and 0x12 at offset 3. dashPos
  // matters only in the dash rows.
  static constexpr Step kSteps[] = {
      {6, 0, 0},  {4, 0, 1},  {2, 0, 2},  {0, 0, 3},  {-1, 8, 0},
      {11, 0, 4}, {9, 0, 5},  {-1, 13, 0},
      {16, 0, 6}, {14, 0, 7}, {-1, 18, 0},
      {19, 0, 8}, {21, 0, 9}, {-1, 23, 0},
      {24, 0, 10}, {26, 0, 11}, {28, 0, 12}, {30, 0, 13}, {32, 0, 14}, {34, 0, 15}};
  for (const Step& s : kSteps) {
    if (s.textPos < 0) {
      if (quid[static_cast<std::size_t>(s.dashPos)] != '-') return false;
      continue;
    }
    const int hi = dossiva::base::HexDigitValue(quid[static_cast<std::size_t>(s.textPos)]);
    const int lo = dossiva::base::HexDigitValue(quid[static_cast<std::size_t>(s.textPos) + 1]);
    if (hi < 0 || lo < 0) return false;
    Bytes[static_cast<std::size_t>(s.offset)] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return true;
}

bool TQUID::FromBytes(const TBytes& bytes) {
  Clear();
  if (bytes.size() != 16) return false;
  std::memcpy(Bytes.data(), bytes.data(), 16);
  return true;
}

}  // namespace sentrova::base
