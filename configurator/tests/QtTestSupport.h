#pragma once
// Widgets in tests run on Qt's offscreen platform: no display is needed.
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <memory>
#include <stdexcept>

#include "testing/FakeServiceManager.h"

// The QApplication lives in the test program's main (TestMain.cpp), on its stack.
inline void EnsureQtApplication() {
  if (!QApplication::instance()) throw std::logic_error("the test program has no QApplication");
}

// Runs the event loop until `done` holds or `ms` pass; the final value of `done`.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Hands the window a manager that forwards to a fake the test keeps.
class TForwardingManager final : public dossiva::platform::service::ServiceManager {
 public:
  explicit TForwardingManager(std::shared_ptr<dossiva::testing::TFakeServiceManager> fake)
      : fake_(std::move(fake)) {}
  bool Connect() override { return fake_->Connect(); }
  bool CanControl() override { return fake_->CanControl(); }
  std::optional<dossiva::platform::service::TServiceStatus> Query(const std::string& n) override {
    return fake_->Query(n);
  }
  void Start(const std::string& n) override { fake_->Start(n); }
  void Stop(const std::string& n) override { fake_->Stop(n); }
  void Install(const dossiva::platform::service::TServiceDefinition& d) override { fake_->Install(d); }
  void Uninstall(const std::string& n) override { fake_->Uninstall(n); }

 private:
  std::shared_ptr<dossiva::testing::TFakeServiceManager> fake_;
};
