#pragma once
// The web layer's database hooks on the server's database helpers: the request
// thread's default connection, the upload owner's existence check and the workers'
// connection for each run. They need the connection definitions of a live
// TPostgresSqlDriver.
#include <functional>

#include "server/host/Middlewares.h"
#include "server/host/WebBrokerBridge.h"

namespace dossiva::server::host {

// For TDatabaseMiddleware: the request's thread gets a default connection (from the
// pool) for the length of the request.
TRequestConnectionHook ThreadConnectionPerRequest();

// For the upload pre-check: whether a row with the owner's id exists in the table
// that the rule's resource names ("incidents"), looked up on a connection of its own.
TUploadOwnerCheck OwnerRecordExists();

// For a worker: the job runs with a fresh default connection for its thread, taken
// away after the run.
std::function<void()> WithThreadConnection(std::function<void()> job);

}  // namespace dossiva::server::host
