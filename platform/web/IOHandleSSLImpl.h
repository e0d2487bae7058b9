#pragma once
// Private to the listener: the Asio TLS context behind TIOHandleSSL.
#include <boost/asio/ssl/context.hpp>

#include "platform/web/IOHandleSSL.h"

namespace dossiva::platform::web {

struct TIOHandleSSL::TImpl {
  boost::asio::ssl::context Context{boost::asio::ssl::context::tlsv12_server};
  bool Opened = false;
};

}  // namespace dossiva::platform::web
