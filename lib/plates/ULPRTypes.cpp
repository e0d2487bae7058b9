#include "lib/plates/ULPRTypes.h"

#include <array>

#include "lib/base/UFuncoes.h"

namespace sentrova::plates {

namespace {

struct TEngineNames {
  TLPREngineType Engine;
  std::string_view Text;
  std::string_view Key;
};

constexpr std::array<TEngineNames, 5> kEngines{{
    {TLPREngineType::lprNone, "", ""},
    {TLPREngineType::lprOstrel, "Ostrel", "OSTREL"},
    {TLPREngineType::lprCarmen, "Carmen", "CARMEN"},
    {TLPREngineType::lprNeuralLabs, "Neural Labs", "NEURAL_LABS"},
    {TLPREngineType::lprOpenALPR, "OpenALPR", "OPEN_ALPR"},
}};

const TEngineNames* Find(TLPREngineType engine) {
  for (const auto& e : kEngines)
    if (e.Engine == engine) return &e;
  return nullptr;
}

}  // namespace

std::string LPREngineTypeToText(TLPREngineType engine) {
  const TEngineNames* e = Find(engine);
  return e ? std::string(e->Text) : std::string();
}

std::string LPREngineTypeToKey(TLPREngineType engine) {
  const TEngineNames* e = Find(engine);
  return e ? std::string(e->Key) : std::string();
}

bool KeyToLPREngineType(std::string_view key, TLPREngineType& engine) {
  for (const auto& e : kEngines) {
    if (sentrova::base::TextEquals(e.Key, key)) {
      engine = e.Engine;
      return true;
    }
  }
  return false;
}

bool IsAPIKeyLPREngine(TLPREngineType engine) {
  return engine == TLPREngineType::lprCarmen || engine == TLPREngineType::lprNeuralLabs ||
         engine == TLPREngineType::lprOpenALPR;
}

}  // namespace sentrova::plates
