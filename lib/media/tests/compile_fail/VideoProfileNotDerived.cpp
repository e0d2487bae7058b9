// Must not compile: a driver class declaring a video profile type that is not
// a video profile.
#include "lib/media/drivers/UMediaDriverVideo.h"

namespace {

struct TNotAProfile {};

class TBadDriver : public sentrova::media::TMediaDriverVideoInput {
 public:
  using TVideoProfileType = TNotAProfile;
  explicit TBadDriver(const sentrova::media::TCameraConnectionData& data) : TMediaDriverVideoInput(data, StaticClass()) {}
  SENTROVA_CLASS_INFO(TBadDriver, TMediaDriverVideoInput)
};

}  // namespace

int main() { return TBadDriver::StaticClass() != nullptr ? 0 : 1; }
