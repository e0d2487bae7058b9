#pragma once
// The services frame: the list of the two services with their states and command lines,
// refreshed every 500 ms, and the Start, Stop, Install and Uninstall buttons.
#include <QWidget>
#include <memory>

#include "configurator/Context.h"
#include "configurator/Services.h"

class QPushButton;
class QTimer;
class QTreeWidget;

namespace dossiva::configurator {

class TF_Services : public QWidget {
  Q_OBJECT

 public:
  explicit TF_Services(const TConfiguratorContext& context, QWidget* parent = nullptr);
  ~TF_Services() override;

 private:
  void TimerTick();
  void ServiceState(const TServiceIdent& value);
  void ServiceError(const std::string& message);
  std::string SelectedService() const;

  std::function<void(const std::string&)> showError_;
  std::unique_ptr<TServices> services_;
  QTreeWidget* list_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* install_ = nullptr;
  QPushButton* uninstall_ = nullptr;
  QTimer* timer_ = nullptr;
};

}  // namespace dossiva::configurator
