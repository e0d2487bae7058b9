#pragma once
// Per-GPU load read through NVIDIA's management library (see UNVML.h): what
// the CUDA decoders weigh when they pick a GPU and balance their load.
#include <cstdint>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

namespace sentrova::media {

// One GPU's load.
struct TNVMLUsageData {
  std::int32_t ProcessorUsage = 0;  // percent
  std::int32_t MemoryUsage = 0;     // percent
  std::int32_t DecoderUsage = 0;    // percent
  std::int64_t TotalMemory = 0;     // bytes
  std::int64_t FreeMemory = 0;      // bytes
  std::int64_t UsedMemory = 0;      // bytes
  bool operator==(const TNVMLUsageData&) const = default;
};
BOOST_DESCRIBE_STRUCT(TNVMLUsageData, (),
                      (ProcessorUsage, MemoryUsage, DecoderUsage, TotalMemory, FreeMemory, UsedMemory))

// Every GPU's load, indexed by NVML device index.
struct TNVMLData {
  std::vector<TNVMLUsageData> GPUs;
  // Takes From's length and elements.
  void Assign(const TNVMLData& from) { GPUs = from.GPUs; }
  // Zeroes every element; the length stays.
  void Clear();
};
BOOST_DESCRIBE_STRUCT(TNVMLData, (), (GPUs))

enum TNVMLQueryResult : std::int32_t { qrOK, qrErrorOpeningLibrary, qrErrorNoNVidiaGPUFound, qrErrorUnknown };
BOOST_DESCRIBE_ENUM(TNVMLQueryResult, qrOK, qrErrorOpeningLibrary, qrErrorNoNVidiaGPUFound, qrErrorUnknown)

// Used memory as a percentage of the total, rounded to the nearest integer
// (halves to the even neighbour); 0 when the total is 0.
std::int32_t NVMLMemoryUsage(std::uint64_t used, std::uint64_t total);

// One NVML initialization for the object's lifetime. Not thread-safe: its
// owner serializes the calls.
class TNVMLQuery {
 public:
  // Initializes NVML and reads the GPU count when the library is bound; stays
  // uninitialized otherwise, and when either step fails. Never raises.
  TNVMLQuery();
  ~TNVMLQuery();
  TNVMLQuery(const TNVMLQuery&) = delete;
  TNVMLQuery& operator=(const TNVMLQuery&) = delete;

  // Fills Data with one element per GPU. Uninitialized: qrErrorOpeningLibrary;
  // no GPU: qrErrorNoNVidiaGPUFound (Data untouched in both cases). A failing
  // call ends the query with qrErrorUnknown: the GPUs read so far keep their
  // values, the rest are zero.
  TNVMLQueryResult GetUsage(TNVMLData& data);

  bool Initialized() const { return FInitialized; }
  std::uint32_t GPUCount() const { return FGPUCount; }

 private:
  bool FInitialized = false;
  std::uint32_t FGPUCount = 0;
};

}  // namespace sentrova::media
