#pragma once
// A scripted HTTP server for client tests: a loopback listener (plain or TLS,
// with the library's TLS settings) on the calling thread's loop.
#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <set>

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/net/USockets.h"
#include "platform/messages/MessageLoop.h"
#include "lib/net/tests/FreePortServer.h"

namespace sentrova::net::testing {

// One reply of the scripted server: its bytes, whether the connection closes
// after them (an empty reply closes without answering), and where it is held
// back until Release (-1: sent whole). With Echo, Reply is a head without its
// empty line, and the request's own head follows as the body. CloseAfterMs
// puts the close that many milliseconds after the reply, as a camera that
// closes a moment later does; requests that come meanwhile go unanswered.
struct TScript {
  std::string Reply;
  bool Close = false;
  int SplitAt = -1;
  bool Echo = false;
  int CloseAfterMs = 0;
};

// A loopback server on this thread's loop: records each request (head and the
// body its Content-Length announces, a channel's 9999999 excepted) and answers
// with the next script, or when none is left with Always; without either it
// stays silent.
class TScriptedServer {
 public:
  explicit TScriptedServer(bool tls = false) {
    server_.OnClientConnect = [this](TSocketServer&, TServerSocketClient& client, int) {
      ++Connections;
      live_[&client] = Connections;
      client.OnDataAvailable = [this](TServerSocketClient& from, int) { Received(from); };
    };
    server_.OnClientDisconnect = [this](TSocketServer&, TServerSocketClient& client, int) {
      pending_.erase(&client);
      live_.erase(&client);
      closing_.erase(&client);
      if (last_ == &client) last_ = nullptr;
    };
    port_ = StartOnAFreePort(server_, tls);
  }
  ~TScriptedServer() {
    for (const auto& timer : timers_) timer->cancel();
    server_.StopListen();
  }

  int Port() const { return port_; }
  // Sends what the last split script held back.
  void Release() {
    if (!last_) return;
    last_->SendStr(held_.Reply);
    if (held_.Close) CloseWhenSent(*last_);
  }

  std::deque<TScript> Replies;
  std::optional<TScript> Always;
  std::vector<std::string> Requests;
  std::string Raw;  // every byte received
  int Connections = 0;
  // Checks a request before it is answered; false answers it with the next script instead.
  std::function<bool(const std::string&)> Check;

 private:
  // A close drops what has not gone out yet.
  static void CloseWhenSent(TServerSocketClient& client) {
    if (client.IsSendBufferEmpty()) return client.Close();
    client.OnDataSent = [](TServerSocketClient& sender, int) {
      if (sender.IsSendBufferEmpty()) sender.Close();
    };
  }

  TScript Next() {
    if (Replies.empty()) return *Always;
    TScript script = Replies.front();
    Replies.pop_front();
    return script;
  }

  void Received(TServerSocketClient& client) {
    const std::string bytes = client.ReceiveStr();
    Raw += bytes;
    std::string& buffer = pending_[&client];
    buffer += bytes;
    for (;;) {
      const std::size_t end = buffer.find("\r\n\r\n");
      if (end == std::string::npos) return;
      std::size_t length = 0;
      const std::size_t at = buffer.find("Content-Length: ");
      if (at != std::string::npos && at < end) length = std::stoul(buffer.substr(at + 16));
      if (length >= 9999999) length = 0;
      if (buffer.size() < end + 4 + length) return;
      Requests.push_back(buffer.substr(0, end + 4 + length));
      buffer.erase(0, end + 4 + length);
      if ((Replies.empty() && !Always) || closing_.count(&client)) continue;
      TScript script = Next();
      if (Check && !Check(Requests.back()) && (!Replies.empty() || Always)) script = Next();
      if (script.Echo) {
        const std::string head = Requests.back().substr(0, end + 4);
        script.Reply += "Content-Length: " + std::to_string(head.size()) + "\r\n\r\n" + head;
      }
      last_ = &client;
      if (script.SplitAt >= 0) {
        client.SendStr(script.Reply.substr(0, static_cast<std::size_t>(script.SplitAt)));
        held_ = {script.Reply.substr(static_cast<std::size_t>(script.SplitAt)), script.Close};
        continue;
      }
      client.SendStr(script.Reply);
      if (script.Close && script.CloseAfterMs > 0) {
        closing_.insert(&client);
        auto timer = std::make_shared<boost::asio::steady_timer>(dossiva::platform::messages::ThreadContext(),
                                                                 std::chrono::milliseconds(script.CloseAfterMs));
        // The connection may be gone by then, and another may have its address.
        // A cancelled wait runs after the server is gone: it touches nothing.
        timer->async_wait([this, target = &client, serial = live_[&client]](const boost::system::error_code& error) {
          if (error) return;
          const auto it = live_.find(target);
          if (it != live_.end() && it->second == serial) CloseWhenSent(*target);
        });
        timers_.push_back(std::move(timer));
        continue;
      }
      // Closing may free this connection's record; what else it sent is dropped.
      if (script.Close) return CloseWhenSent(client);
    }
  }

  TSocketServer server_;
  int port_ = 0;
  std::map<TServerSocketClient*, std::string> pending_;
  std::map<TServerSocketClient*, int> live_;  // open connections and their serial numbers
  std::set<TServerSocketClient*> closing_;
  std::vector<std::shared_ptr<boost::asio::steady_timer>> timers_;
  TServerSocketClient* last_ = nullptr;
  TScript held_;
};

}  // namespace sentrova::net::testing
