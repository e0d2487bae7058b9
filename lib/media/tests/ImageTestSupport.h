#pragma once
// Support for the tests of the encoders and image routines: the size a JPEG
// declares (read with TurboJPEG), and the JPEG and image-utility libraries
// unbound for one test.
#include <turbojpeg.h>

#include <cstddef>
#include <cstdint>

#include "lib/media/codecs/USNVCodecJPEG.h"
#include "lib/media/codecs/USNVImageUtils.h"

namespace sentrova::media::imagetest {

struct TJpegSize {
  int Width = -1;
  int Height = -1;
  friend bool operator==(const TJpegSize&, const TJpegSize&) = default;
};

// {-1, -1} when the header does not read.
inline TJpegSize JpegSize(const std::uint8_t* data, std::size_t len) {
  TJpegSize size;
  tjhandle tj = tjInitDecompress();
  int subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(len), &size.Width, &size.Height, &subsampling,
                          &colourspace) != 0)
    size = {};
  tjDestroy(tj);
  return size;
}

class TJPEGLibraryUnbound {
 public:
  TJPEGLibraryUnbound() { UnloadCodecJPEGLibrary(); }
  TJPEGLibraryUnbound(const TJPEGLibraryUnbound&) = delete;
  TJPEGLibraryUnbound& operator=(const TJPEGLibraryUnbound&) = delete;
  ~TJPEGLibraryUnbound() { LoadCodecJPEGLibrary(); }
};

class TImageUtilsUnbound {
 public:
  TImageUtilsUnbound() { UnloadImageUtilsLibrary(); }
  TImageUtilsUnbound(const TImageUtilsUnbound&) = delete;
  TImageUtilsUnbound& operator=(const TImageUtilsUnbound&) = delete;
  ~TImageUtilsUnbound() { LoadImageUtilsLibrary(); }
};

}  // namespace sentrova::media::imagetest
