#pragma once
// The bound of the TLS protocol versions a socket speaks, on its own so that records
// holding it need not include the socket layer.
#include <cstdint>

#include <boost/describe/enum.hpp>

namespace sentrova::net {

// Versions below TLS 1.2 are never spoken: such a bound acts as TLS 1.2.
enum class TSSLVersionMethod : std::uint8_t {
  sslVerMax = 0,
  sslVerSSL3 = 1,
  sslVerTLS1 = 2,
  sslVerTLS1_1 = 3,
  sslVerTLS1_2 = 4,
  sslVerTLS1_3 = 5,
};
BOOST_DESCRIBE_ENUM(TSSLVersionMethod, sslVerMax, sslVerSSL3, sslVerTLS1, sslVerTLS1_1, sslVerTLS1_2, sslVerTLS1_3)

}  // namespace sentrova::net
