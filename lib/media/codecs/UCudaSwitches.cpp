#include "lib/media/codecs/UCudaSwitches.h"

namespace sentrova::media {

// Constant-initialized: set before any code of the program runs.
std::atomic<bool> CudaDecodingEnabled{false};
std::atomic<bool> CudaH264Enabled{true};
std::atomic<bool> CudaH265Enabled{true};
std::atomic<bool> CudaLoadBalancing{true};
std::atomic<std::int32_t> CudaMaxDecoderUsage{80};
std::atomic<std::int32_t> CudaMaxGPUUsage{80};
std::atomic<bool> CudaDelayedOutput{false};

}  // namespace sentrova::media
