/*
 * Builds the services frame and keeps every service-manager call off the window thread. TServices
 * is owned here but called only from jobs posted to serviceContext_, a QObject living on
 * serviceThread_, so those jobs run one at a time in the order they were posted. Results return
 * through OnWindowThread, which queues a step on this frame. Construction posts Initialize first;
 * its answer, handled by Connected, starts the refresh timer. Timer ticks and the buttons' Act
 * calls share busy_ and refreshing_ on the window thread, so at most one refresh and one command
 * are queued or running.
 */
#include "configurator/F_Services.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "configurator/Translation.h"

namespace dossiva::configurator {
namespace {

// Column 0 keeps the service name and its numeric state beside the display text; Qt::UserRole and
// the roles after it are free for the application's own data.
constexpr int kNameRole = Qt::UserRole;
constexpr int kStateRole = Qt::UserRole + 1;

QString Qs(const char* text) { return QString::fromUtf8(text); }
QString Qs(const std::string& text) { return QString::fromStdString(text); }

QPushButton* ActionButton(TText text, const char* objectName, QWidget* parent) {
  auto* b = new QPushButton(Qs(Text(text)), parent);
  b->setObjectName(objectName);
  b->setFixedSize(110, 40);
  // Buttons start disabled; only UpdateButtons enables them, once a row is selected and a command
  // is allowed.
  b->setEnabled(false);
  return b;
}

}  // namespace

TF_Services::TF_Services(const TConfiguratorContext& context, QWidget* parent)
    : QWidget(parent), showError_(context.showError) {
  setObjectName("F_Services");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(8);
  notice_ = new QLabel(this);
  notice_->setObjectName("lblNotice");
  notice_->setWordWrap(true);
  notice_->hide();
  outer->addWidget(notice_);
  auto* layout = new QHBoxLayout();
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(16);
  outer->addLayout(layout, 1);

  list_ = new QTreeWidget(this);
  list_->setObjectName("lvServices");
  list_->setColumnCount(3);
  list_->setHeaderLabels({Qs(Text(TText::ColumnService)), Qs(Text(TText::ColumnStatus)),
                          Qs(Text(TText::ColumnBinaryPath))});
  list_->setRootIsDecorated(false);
  list_->setItemsExpandable(false);
  list_->setUniformRowHeights(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->header()->setStretchLastSection(true);
  list_->header()->setSectionsMovable(false);
  list_->setColumnWidth(0, 200);
  list_->setColumnWidth(1, 150);
  layout->addWidget(list_, 1);

  auto* panel = new QWidget(this);
  panel->setObjectName("pnlButtons");
  panel->setFixedWidth(110);
  auto* buttons = new QVBoxLayout(panel);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(4);
  start_ = ActionButton(TText::ButtonStart, "btnStart", panel);
  stop_ = ActionButton(TText::ButtonStop, "btnStop", panel);
  install_ = ActionButton(TText::ButtonInstall, "btnInstall", panel);
  uninstall_ = ActionButton(TText::ButtonUninstall, "btnUninstall", panel);
  for (auto* b : {start_, stop_, install_, uninstall_}) buttons->addWidget(b);
  buttons->addStretch();
  layout->addWidget(panel);

  timer_ = new QTimer(this);
  // An interval of 1 ms makes the first tick come almost at once after start; TimerTick then
  // switches the interval to 500 ms.
  timer_->setInterval(1);
  connect(timer_, &QTimer::timeout, this, &TF_Services::TimerTick);

  connect(start_, &QPushButton::clicked, this, [this] {
    Act([](TServices& s, const std::string& name) { s.ServiceControl(name, TServiceCommand::scStart); });
  });
  connect(stop_, &QPushButton::clicked, this, [this] {
    Act([](TServices& s, const std::string& name) { s.ServiceControl(name, TServiceCommand::scStop); });
  });
  connect(install_, &QPushButton::clicked, this,
          [this] { Act([](TServices& s, const std::string& name) { s.ServiceInstall(name); }); });
  connect(uninstall_, &QPushButton::clicked, this,
          [this] { Act([](TServices& s, const std::string& name) { s.ServiceUninstall(name); }); });

  // When the context has no service-manager factory, TServices gets a null manager. Initialize
  // then returns false, and Connected shows the no-service-manager notice.
  services_ = std::make_unique<TServices>(context.serviceManager ? context.serviceManager() : nullptr,
                                          DefaultServiceRows(context.programFolder));
  // The service thread reports through the window's thread.
  services_->OnError = [this](const std::string& message) {
    // The message is captured by value because the reference passed in ends with this callback.
    OnWindowThread([this, message] { ServiceError(message); });
  };
  services_->OnState = [this](const TServiceIdent& value) {
    OnWindowThread([this, value] { ServiceState(value); });
  };

  serviceContext_ = std::make_unique<QObject>();
  // The context object must live on the service thread before any Post, since a queued call runs
  // on the thread of its receiver.
  serviceContext_->moveToThread(&serviceThread_);
  serviceThread_.setObjectName("ServiceManagerCalls");
  serviceThread_.start();
  Post([this] {
    const bool connected = services_->Initialize();
    // Rights are asked for only after a successful connection.
    const bool canControl = connected && services_->CanControl();
    OnWindowThread([this, connected, canControl] { Connected(connected, canControl); });
  });
}

// quit ends the thread's event loop once the current job returns, and wait blocks until then. Only
// after that is serviceContext_ destroyed, and services_ later with the other members, so no job
// can still be using them.
TF_Services::~TF_Services() {
  serviceThread_.quit();
  serviceThread_.wait();
  serviceContext_.reset();
}

void TF_Services::Post(std::function<void()> job) {
  QMetaObject::invokeMethod(serviceContext_.get(), std::move(job), Qt::QueuedConnection);
}

void TF_Services::OnWindowThread(std::function<void()> step) {
  QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

void TF_Services::Connected(bool connected, bool canControl) {
  // canControl_ is stored before the early return, because Act and UpdateButtons read it either
  // way.
  canControl_ = canControl;
  if (!connected) {
    // Without the service manager the list stays empty and no button is offered.
    notice_->setText(Qs(Text(TText::ServicesNoServiceManager)));
    notice_->show();
    // The timer never starts here, so no refresh is posted.
    return;
  }
  if (!canControl) {
    notice_->setText(Qs(Text(TText::ServicesNoRights)));
    notice_->show();
  }
  // When rights are missing, the list is still refreshed, but UpdateButtons keeps every button
  // disabled.
  timer_->start();
}

std::string TF_Services::SelectedService() const {
  const auto selected = list_->selectedItems();
  if (selected.isEmpty()) return {};
  // The name comes from kNameRole rather than the display text, because TServices looks services
  // up by name. An empty result means nothing is selected.
  return selected.front()->data(0, kNameRole).toString().toStdString();
}

void TF_Services::TimerTick() {
  // The first refresh comes at once, the next ones every 500 ms; a refresh that is
  // still under way is not asked for again.
  if (timer_->interval() == 1) timer_->setInterval(500);
  // A button's job refreshes the list itself after its call, so a tick while busy_ is set adds
  // nothing.
  if (refreshing_ || busy_) return;
  refreshing_ = true;
  Post([this] {
    services_->UpdateServices();
    OnWindowThread([this] {
      refreshing_ = false;
      UpdateButtons();
    });
  });
}

void TF_Services::Act(std::function<void(TServices&, const std::string&)> call) {
  // The name is read here on the window thread, since the job posted below runs on the service
  // thread and must not touch the widgets.
  const auto name = SelectedService();
  if (busy_ || !canControl_ || name.empty()) return;
  busy_ = true;
  // The buttons are disabled before the job is posted, so a second click cannot queue another
  // command.
  UpdateButtons();
  Post([this, name, call = std::move(call)] {
    call(*services_, name);
    // The refresh after the command reports the service's new state through OnState.
    services_->UpdateServices();
    OnWindowThread([this] {
      busy_ = false;
      UpdateButtons();
    });
  });
}

void TF_Services::UpdateButtons() {
  // While a command runs, or without rights, all four buttons are disabled whatever row is
  // selected.
  if (busy_ || !canControl_) {
    for (auto* b : {start_, stop_, install_, uninstall_}) b->setEnabled(false);
    return;
  }
  // Without a selected row the buttons keep their state.
  const auto selected = list_->selectedItems();
  if (selected.isEmpty()) return;
  // For example, a selected row stored as Stopped enables Start and Uninstall and disables Stop
  // and Install.
  const auto state = static_cast<TServiceState>(selected.front()->data(0, kStateRole).toUInt());
  const auto b = ButtonsForState(state);
  start_->setEnabled(b.start);
  stop_->setEnabled(b.stop);
  install_->setEnabled(b.install);
  uninstall_->setEnabled(b.uninstall);
}

void TF_Services::ServiceState(const TServiceIdent& value) {
  const QString name = Qs(value.ServiceName());
  QTreeWidgetItem* item = nullptr;
  for (int i = 0; i < list_->topLevelItemCount() && !item; ++i) {
    auto* candidate = list_->topLevelItem(i);
    // Names are compared ignoring case. The first report for a service creates its row, so rows
    // appear in the order TServices reports them.
    if (candidate->data(0, kNameRole).toString().compare(name, Qt::CaseInsensitive) == 0) item = candidate;
  }
  if (!item) item = new QTreeWidgetItem(list_);
  item->setText(0, Qs(value.DisplayName()));
  item->setData(0, kNameRole, name);
  item->setData(0, kStateRole, static_cast<uint>(value.status));
  item->setText(1, Qs(StatusText(value.status)));
  item->setText(2, Qs(value.binaryPath));
}

void TF_Services::ServiceError(const std::string& message) {
  // A handler supplied by the context replaces the dialog; without one, exec blocks the window
  // thread until OK is pressed.
  if (showError_) {
    showError_(message);
    return;
  }
  QMessageBox box(QMessageBox::Critical, Qs(Text(TText::MainCaption)), Qs(message), QMessageBox::Ok, this);
  box.exec();
}

}  // namespace dossiva::configurator
