#include "platform/bitmap/Bitmap.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using dossiva::platform::bitmap::RotateHalf;
using dossiva::platform::bitmap::RotateQuarter;
using dossiva::platform::bitmap::TBitmap;

namespace {

// A picture whose pixel at displayed (x, y) holds the bytes 'A' + y, 'a' + x, ...
// (the first two bytes of each pixel; 8-bit pixels hold 'A' + y + x).
TBitmap Picture(int width, int height, int bits) {
  TBitmap b(width, height, bits);
  for (int y = 0; y < b.AbsHeight(); ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = b.ScanLine(y) + x * b.BytesPerPixel();
      if (bits == 8) {
        p[0] = static_cast<std::uint8_t>('A' + y + x);
        continue;
      }
      for (int i = 0; i < b.BytesPerPixel(); ++i) p[i] = static_cast<std::uint8_t>(i == 0 ? 'A' + y : 'a' + x);
    }
  return b;
}

// The displayed picture as text: rows top to bottom, pixels by their first two
// bytes, rows separated by "|".
std::string Displayed(const TBitmap& b) {
  std::string text;
  for (int y = 0; y < b.AbsHeight(); ++y) {
    if (y) text += '|';
    for (int x = 0; x < b.Width(); ++x) {
      const std::uint8_t* p = b.ScanLine(y) + x * b.BytesPerPixel();
      text += static_cast<char>(p[0]);
      if (b.BytesPerPixel() > 1) text += static_cast<char>(p[1]);
    }
  }
  return text;
}

TEST(BitmapLayout, StrideGapAndRowTable) {
  TBitmap b(3, 2, 24);
  EXPECT_EQ(b.Stride(), 12);
  EXPECT_EQ(b.Gap(), 3);
  EXPECT_EQ(b.SizeInBytes(), 24u);
  ASSERT_EQ(b.Rows().size(), 2u);
  EXPECT_EQ(b.Row(1), b.Pixels() + 12);
  // Bottom-up: the top displayed row is the last in memory.
  EXPECT_FALSE(b.IsTopDown());
  EXPECT_EQ(b.ScanLine(0), b.Row(1));

  b.SetSize(5, -4, 8);
  EXPECT_TRUE(b.IsTopDown());
  EXPECT_EQ(b.AbsHeight(), 4);
  EXPECT_EQ(b.Stride(), 8);
  EXPECT_EQ(b.ScanLine(0), b.Row(0));
  b.SetSize(1, 1, 32);
  EXPECT_EQ(b.Gap(), 0);
  EXPECT_THROW(b.SetSize(1, 1, 12), std::invalid_argument);
  EXPECT_THROW(b.SetSize(-1, 1, 24), std::invalid_argument);

  const TBitmap copy = Picture(2, 2, 24);
  const TBitmap other(copy);
  EXPECT_EQ(Displayed(other), "AaAb|BaBb");
  EXPECT_EQ(other.Row(0), other.Pixels());
}

TEST(BitmapDraw, KeepsTheDisplayedPictureAcrossRowOrders) {
  const TBitmap source = Picture(3, 2, 24);
  TBitmap target(2, -3, 24);
  source.Draw(target);
  EXPECT_EQ(Displayed(target).substr(0, 9), "AaAb|BaBb");
  TBitmap narrow(2, 2, 8);
  EXPECT_THROW(source.Draw(narrow), std::invalid_argument);
}

TEST(BitmapRotate, QuarterAndHalfTurnsInBothRowOrders) {
  for (const int sign : {1, -1}) {
    for (const int bits : {16, 24, 32}) {
      SCOPED_TRACE(std::to_string(sign) + " " + std::to_string(bits));
      // Displayed:  Aa Ab Ac
      //             Ba Bb Bc
      const TBitmap source = Picture(3, 2 * sign, bits);
      TBitmap target;
      RotateQuarter(source, target, true);
      EXPECT_EQ(target.Width(), 2);
      EXPECT_EQ(target.Height(), 3 * sign);
      EXPECT_EQ(Displayed(target), "BaAa|BbAb|BcAc");
      RotateQuarter(source, target, false);
      EXPECT_EQ(Displayed(target), "AcBc|AbBb|AaBa");
      RotateHalf(source, target);
      EXPECT_EQ(target.Height(), 2 * sign);
      EXPECT_EQ(Displayed(target), "BcBbBa|AcAbAa");
    }
  }
  TBitmap grey = Picture(2, 3, 8);  // A B / B C / C D
  RotateQuarter(grey, grey, true);
  EXPECT_EQ(Displayed(grey), "CBA|DCB");
}

}  // namespace
