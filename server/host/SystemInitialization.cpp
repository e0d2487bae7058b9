#include "server/host/SystemInitialization.h"

#include <exception>
#include <string>

#include "base/Settings.h"
#include "platform/db/Connection.h"
#include "server/core/DB.h"
#include "server/core/Errors.h"
#include "server/core/Log.h"
#include "server/host/Controllers.h"
#include "server/schema/DatabaseBuilder.h"
#include "server/host/DatabaseHooks.h"
#include "server/host/ServerJobs.h"
#include "server/host/TaskManager.h"
#include "server/host/WebModule.h"
#include "server/host/controllers/SystemSetting.h"
#include "server/model/SystemSetting.h"
#include "server/model/mail/SMTPClient.h"
#include "server/vms/SentrovaPlayback.h"

namespace dossiva::server::host {

namespace {

// Runs one step of the tear-down; a failure is logged and the tear-down goes on.
template <typename F>
void TearDownStep(const F& step) noexcept {
  try {
    step();
  } catch (const std::exception& e) {
    try {
      core::LogError(core::ExceptionClassName(e) + ": " + e.what());
    } catch (...) {
    }
  } catch (...) {
  }
}

}  // namespace

TSystemInitialization::TSystemInitialization() : TSystemInitialization(TSystemInitializationOptions{}) {}

TSystemInitialization::TSystemInitialization(TSystemInitializationOptions options) : options_(std::move(options)) {
  // Requests served at the same time, each on its own connection thread.
  options_.Listener.MaxConcurrentRequests = 1024;
}

TSystemInitialization::~TSystemInitialization() {
  TearDownStep([&] { Stop(); });
  // Freeing a worker wakes it and waits for a running job to return.
  TearDownStep([&] { taskCameraVideoDownloadBroken_.reset(); });
  TearDownStep([&] { taskAttachmentsToDeleteAsync_.reset(); });
  TearDownStep([&] { taskCameraToDeleteAsync_.reset(); });
  // Closes every client connection and waits for the request threads.
  TearDownStep([&] { controllers::SetFileSettingsChangedHandler({}); });
  TearDownStep([&] { listener_.reset(); });
  // Export threads write their outcome on connections of their own: they end before
  // the connection definitions go.
  TearDownStep([&] { vms::TSentrovaPlayback::Global().Stop(); });
  if (mailClient_) {
    TearDownStep([&] { model::mail::TSMTPClientManager::ReleaseInstance(); });
    mailClient_ = false;
  }
  TearDownStep([&] { connectionScope_.reset(); });
  TearDownStep([&] { dbConnection_.reset(); });
  TearDownStep([&] { driver_.reset(); });
}

bool TSystemInitialization::Start(const TRunAppMethod& runAppMethod) {
  try {
    TDossivaServerLogger::Execute(options_.Logger);

    // Every secret falls back to its built-in value when the settings file has no key
    // for it: a settings file that is there but cannot be read must not pass for one
    // that says nothing.
    base::TSettingsFile::Read(base::ProgramFolder() / base::kSettingsFileName);

    core::LogInfo("Initializing the database driver");
    driver_ = std::make_unique<core::TPostgresSqlDriver>();

    // The builder logs why it failed.
    if (!schema::TDatabaseBuilder::Execute()) return false;

    core::LogInfo("Creating database connection for the main thread");
    dbConnection_ = core::TDB::CreateConnection();
    if (!OpenDatabase()) return false;

    core::LogInfo("Initializing the SMTP client");
    model::InstallMailSettingsSource();
    model::mail::TSMTPClientManager::InitializeInstance();
    mailClient_ = true;

    core::LogInfo("Initializing the Web broker bridge");
    RegisterAllControllers();
    auto authenticator = CreateServerAuthenticator();
    TWebModuleOptions moduleOptions;
    moduleOptions.Authenticator = authenticator;
    moduleOptions.DatabaseConnection = ThreadConnectionPerRequest();
    auto webModule = std::make_shared<TWebModuleServer>(std::move(moduleOptions));
    listener_ = std::make_unique<THTTPWebBrokerBridge>(options_.Listener, std::move(webModule), authenticator,
                                                       &ServerTransferConfig, ServerUploadOwnerCheck());
    // A change of the file settings reloads the upload rules.
    controllers::SetFileSettingsChangedHandler([listener = listener_.get()] { listener->LoadConfig(); });

    const auto interval = options_.WorkerInterval;
    taskCameraVideoDownloadBroken_ = std::make_unique<TTaskManager>(
        interval, WithThreadConnection(&CameraVideoDownloadBrokenJob), false, "camera video download");
    taskCameraToDeleteAsync_ = std::make_unique<TTaskManager>(
        interval, WithThreadConnection(&CameraFilesToDeleteJob), false, "camera file deletion");
    taskAttachmentsToDeleteAsync_ = std::make_unique<TTaskManager>(
        interval, WithThreadConnection(&AttachmentFilesToDeleteJob), false, "attachment file deletion");

    core::LogInfo("Opening the server on port " + std::to_string(listener_->DefaultPort()));
    listener_->Start();

    if (runAppMethod) runAppMethod(*listener_);

    core::LogInfo("Server running");
    return true;
  } catch (const std::exception& e) {
    core::LogError(core::ExceptionClassName(e) + ": " + e.what());
  } catch (...) {
    core::LogError("Unknown exception during start-up");
  }
  return false;
}

void TSystemInitialization::Stop() {
  if (taskCameraVideoDownloadBroken_) taskCameraVideoDownloadBroken_->Terminate();
  connectionScope_.reset();
}

bool TSystemInitialization::OpenDatabase() {
  try {
    if (!dbConnection_) dbConnection_ = core::TDB::CreateConnection();
    dbConnection_->Open();
    connectionScope_ = std::make_unique<platform::db::TThreadConnectionScope>(*dbConnection_);
    return true;
  } catch (const std::exception& e) {
    core::LogError(std::string("Error connecting to the database: ") + e.what());
  } catch (...) {
    core::LogError("Error connecting to the database: unknown exception");
  }
  return false;
}

}  // namespace dossiva::server::host
