/*
 * Stamps each new byte counter with the tick count at construction.
 */
#include "lib/net/UTrafficCounter.h"

#include "lib/base/UFuncoes.h"

namespace sentrova::net {

TTrafficCounter::TTrafficCounter() : StartTick(sentrova::base::TickCount()) {}

}  // namespace sentrova::net
