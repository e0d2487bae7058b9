#pragma once
// Start-up and tear-down of the server. Start brings up, in this order: the log files,
// the PostgreSQL driver with its two connection definitions, the application database
// (created or upgraded), the main thread's connection, the mail client, the HTTPS
// listener (not yet listening), the three periodic workers, and finally opens the
// listener. Each step runs only when the one before succeeded; what was created stays
// until the object is destroyed.
//
// Start, Stop and the destructor run on one thread (the program's main thread), which
// holds the main connection as its default connection from start-up until Stop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "server/host/Logger.h"
#include "server/host/WebBrokerBridge.h"

namespace dossiva::platform::db {
class TConnection;
class TThreadConnectionScope;
}  // namespace dossiva::platform::db

namespace dossiva::server::core {
class TPostgresSqlDriver;
}

namespace dossiva::server::host {

class TTaskManager;

struct TSystemInitializationOptions {
  TLoggerOptions Logger;                      // defaults: "logs" beside the program, warnings and up
  TWebBrokerBridgeOptions Listener;           // defaults: 0.0.0.0:4433, TLS files beside the program
  std::chrono::milliseconds WorkerInterval{300000};
};

class TSystemInitialization {
 public:
  // Called with the listener once it listens.
  using TRunAppMethod = std::function<void(THTTPWebBrokerBridge&)>;

  TSystemInitialization();
  explicit TSystemInitialization(TSystemInitializationOptions options);
  // Stop, then frees (also when Stop failed) the workers, the listener, the mail
  // client, the main connection and the driver, in that order; the video exports are
  // stopped before the connections and the driver go. What start-up never created is
  // skipped. Never throws.
  ~TSystemInitialization();
  TSystemInitialization(const TSystemInitialization&) = delete;
  TSystemInitialization& operator=(const TSystemInitialization&) = delete;

  // True when the server is running and listening. A failure is logged ("<class>: <message>"
  // at error level, or by the step that failed) and answers false; call it once.
  bool Start(const TRunAppMethod& runAppMethod = {});
  // Asks the video-download worker to end and takes the main connection away from the
  // calling thread (nothing happens when it has none).
  void Stop();
  // Opens the main connection and makes it the calling thread's default connection.
  // A failure logs "Error connecting to the database: <message>" and answers false.
  bool OpenDatabase();

  // The listener while it exists (after start-up step 7), else null.
  THTTPWebBrokerBridge* Listener() const { return listener_.get(); }

 private:
  TSystemInitializationOptions options_;
  std::unique_ptr<core::TPostgresSqlDriver> driver_;
  std::unique_ptr<platform::db::TConnection> dbConnection_;
  std::unique_ptr<platform::db::TThreadConnectionScope> connectionScope_;
  bool mailClient_ = false;
  std::unique_ptr<THTTPWebBrokerBridge> listener_;
  std::unique_ptr<TTaskManager> taskCameraVideoDownloadBroken_;
  std::unique_ptr<TTaskManager> taskCameraToDeleteAsync_;
  std::unique_ptr<TTaskManager> taskAttachmentsToDeleteAsync_;
};

}  // namespace dossiva::server::host
