#pragma once
// The process-wide switches of CUDA decoding and GPU balancing. A host may
// change them at any time; nothing in the library writes them. With the
// initial values CUDA decoding stays off until a host turns it on.
#include <atomic>
#include <cstdint>

namespace sentrova::media {

extern std::atomic<bool> CudaDecodingEnabled;           // initially false: both CUDA decoders
extern std::atomic<bool> CudaH264Enabled;               // initially true
extern std::atomic<bool> CudaH265Enabled;               // initially true
extern std::atomic<bool> CudaLoadBalancing;             // initially true: GPU choice and balancing
extern std::atomic<std::int32_t> CudaMaxDecoderUsage;   // percent, initially 80
extern std::atomic<std::int32_t> CudaMaxGPUUsage;       // percent, initially 80
extern std::atomic<bool> CudaDelayedOutput;             // initially false

}  // namespace sentrova::media
