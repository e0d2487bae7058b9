#pragma once
// The services frame: the list of the two services with their states and command lines,
// refreshed every 500 ms, and the Start, Stop, Install and Uninstall buttons. Every call
// to the service manager runs on the frame's own service thread, so the window stays
// responsive; the buttons are disabled while a call runs. A line above the list says
// why nothing can be done when the service manager is missing or the rights are.
#include <QThread>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "configurator/Context.h"
#include "configurator/Services.h"

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace dossiva::configurator {

class TF_Services : public QWidget {
  Q_OBJECT

 public:
  explicit TF_Services(const TConfiguratorContext& context, QWidget* parent = nullptr);
  // Waits for the call under way (each is time-limited); queued ones are dropped.
  ~TF_Services() override;

 private:
  // Runs `job` on the service thread, after the jobs posted before it.
  void Post(std::function<void()> job);
  // Runs `step` on this frame's (the window's) thread.
  void OnWindowThread(std::function<void()> step);
  void Connected(bool connected, bool canControl);
  void TimerTick();
  // A button: runs the call on the selected service, then refreshes the list.
  void Act(std::function<void(TServices&, const std::string&)> call);
  void UpdateButtons();
  void ServiceState(const TServiceIdent& value);
  void ServiceError(const std::string& message);
  std::string SelectedService() const;

  std::function<void(const std::string&)> showError_;
  std::unique_ptr<TServices> services_;  // used on the service thread only
  QThread serviceThread_;
  std::unique_ptr<QObject> serviceContext_;  // lives on the service thread
  bool canControl_ = false;
  bool busy_ = false;        // a button's call is under way
  bool refreshing_ = false;  // a refresh is queued or under way
  QLabel* notice_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* install_ = nullptr;
  QPushButton* uninstall_ = nullptr;
  QTimer* timer_ = nullptr;
};

}  // namespace dossiva::configurator
