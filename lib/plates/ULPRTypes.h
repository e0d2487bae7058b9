#pragma once
// The plate-recognition engines: their display names and keys.
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/describe/enum.hpp>

namespace sentrova::plates {

enum class TLPREngineType : std::uint8_t { lprNone, lprOstrel, lprCarmen, lprNeuralLabs, lprOpenALPR };
BOOST_DESCRIBE_ENUM(TLPREngineType, lprNone, lprOstrel, lprCarmen, lprNeuralLabs, lprOpenALPR)

// "", "Ostrel", "Carmen", "Neural Labs", "OpenALPR"; empty for any other value.
std::string LPREngineTypeToText(TLPREngineType engine);
// "", "OSTREL", "CARMEN", "NEURAL_LABS", "OPEN_ALPR"; empty for any other value.
std::string LPREngineTypeToKey(TLPREngineType engine);
// The engine whose key equals key without regard to case (the empty key is
// lprNone's); false, engine untouched, when none does.
bool KeyToLPREngineType(std::string_view key, TLPREngineType& engine);
// The engines an API key of the plate-recognition server grants by default:
// Carmen, Neural Labs and OpenALPR.
bool IsAPIKeyLPREngine(TLPREngineType engine);

}  // namespace sentrova::plates
