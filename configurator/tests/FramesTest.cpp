/*
 * Exercises the services frame and the main window against a fake service manager. Every manager
 * the frame asks the context for forwards to the one fake in the fixture, so a test can change
 * states, hold calls or make them fail after the frame exists. The frame is expected to pick such
 * changes up without any prompt, and WaitUntil is relied on to let the window handle its events
 * while the test waits. The checks cover button states per service state, texts in each language,
 * the order of manager calls, the notice shown when control is impossible, calls made off the
 * window thread, and page switching in the main window.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include "configurator/F_DatabaseInit.h"
#include "configurator/F_Main.h"
#include "configurator/F_Services.h"
#include "configurator/Translation.h"
#include "QtTestSupport.h"

using namespace dossiva::configurator;
using dossiva::testing::TFakeServiceManager;

namespace {

// Every test gets a fresh fake, English texts, the default database-init options, and an error
// list in place of a dialog.
class ConfiguratorFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureQtApplication();
    SetLanguage(TLanguage::English);
    fake = std::make_shared<TFakeServiceManager>();
    // The factory captures the shared fake by value, so each TForwardingManager the frame creates
    // reaches the same fake the test changes.
    context.serviceManager = [f = fake] { return std::make_unique<TForwardingManager>(f); };
    context.programFolder = "/opt/dossiva/bin";
    context.databaseInit = DefaultDatabaseInitOptions();
    // Errors are collected instead of shown, so a test can compare the exact message the frame
    // passed on.
    context.showError = [this](const std::string& m) { errors.push_back(m); };
  }
  // The language is process-wide, so a test that switches to Portuguese or Spanish would otherwise
  // leak it into the next test.
  void TearDown() override { SetLanguage(TLanguage::English); }

  static QTreeWidgetItem* Row(QTreeWidget* list, const char* displayName) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(0) == displayName) return list->topLevelItem(i);
    return nullptr;
  }
  struct TButtons {
    bool start, stop, install, uninstall;
  };
  // Reads the enabled state of the four action buttons, found by object name.
  static TButtons Buttons(QWidget* frame) {
    const auto on = [&](const char* n) { return frame->findChild<QPushButton*>(n)->isEnabled(); };
    return {on("btnStart"), on("btnStop"), on("btnInstall"), on("btnUninstall")};
  }
  // TButtons has no equality operator, so the fields are compared one by one.
  static bool Same(TButtons a, TButtons b) {
    return a.start == b.start && a.stop == b.stop && a.install == b.install && a.uninstall == b.uninstall;
  }

  std::shared_ptr<TFakeServiceManager> fake;
  TConfiguratorContext context;
  std::vector<std::string> errors;
};

}  // namespace

TEST_F(ConfiguratorFrames, ButtonsFollowTheSelectedRowState) {
  const struct {
    TServiceState state;
    const char* text;
    TButtons buttons;
  } cases[] = {
      {TServiceState::NotInstalled, "Service not installed", {false, false, true, false}},
      {TServiceState::Stopped, "Service stopped", {true, false, false, true}},
      {TServiceState::StartPending, "Starting service", {false, false, false, false}},
      {TServiceState::StopPending, "Stopping service", {false, false, false, false}},
      {TServiceState::Running, "Service running", {false, true, false, false}},
      {TServiceState::Other, "Service not installed", {false, false, false, false}},  // e.g. paused
  };
  // Only the database service is given a state, yet both rows are expected; the server row appears
  // without any state set in the fake.
  fake->SetState("pgsql_dossiva", TServiceState::Stopped, "/x/pg_ctl start");
  TF_Services frame(context);
  auto* list = frame.findChild<QTreeWidget*>("lvServices");
  // Nothing selected yet: every button stays disabled.
  ASSERT_TRUE(WaitUntil([&] { return list->topLevelItemCount() == 2; }));
  EXPECT_EQ(list->topLevelItem(0)->text(0), "Dossiva service");
  EXPECT_EQ(list->topLevelItem(1)->text(0), "Dossiva - Database service");
  // With no row selected, no action is offered whatever the states are.
  EXPECT_TRUE(Same(Buttons(&frame), {false, false, false, false}));

  // Selecting the database row first means each state change below is judged against the selected
  // row.
  list->setCurrentItem(list->topLevelItem(1));
  for (const auto& c : cases) {
    // For each case the test waits up to 3000 ms until both the status text and the buttons match.
    // The Other row shows the not-installed text yet offers no Install, so the buttons do not
    // follow the text alone.
    fake->SetState("pgsql_dossiva", c.state, "/x/pg_ctl start");
    EXPECT_TRUE(WaitUntil([&] {
      return list->topLevelItem(1)->text(1) == c.text && Same(Buttons(&frame), c.buttons);
    }, 3000)) << c.text << " shown: " << list->topLevelItem(1)->text(1).toStdString();
  }
  // Still two rows: existing rows are updated, not added again.
  EXPECT_EQ(list->topLevelItemCount(), 2);
}

TEST_F(ConfiguratorFrames, StatusTextsInEveryLanguage) {
  const struct {
    TLanguage language;
    const char* columns[3];
    const char* running;
    const char* stopped;
    const char* notInstalled;
    const char* buttons[4];
  } cases[] = {
      {TLanguage::English, {"Service", "Status", "Binary path"}, "Service running", "Service stopped",
       "Service not installed", {"Start", "Stop", "Install", "Uninstall"}},
      {TLanguage::Portuguese, {"Serviço", "Status", "Caminho"}, "Serviço em execução", "Serviço parado",
       "Serviço não instalado", {"Iniciar", "Parar", "Instalar", "Desinstalar"}},
      {TLanguage::Spanish, {"Servicio", "Estado", "Camino"}, "Servicio en ejecución", "Servicio detenido",
       "Servicio no instalado", {"Iniciar", "Detener", "Instalar", "Desinstalar"}},
  };
  for (const auto& c : cases) {
    // The language is set before the frame is built, and a new fake and frame are made each round
    // so nothing carries over from the previous language.
    SetLanguage(c.language);
    auto own = std::make_shared<TFakeServiceManager>();
    own->SetState("DossivaServerWinService", TServiceState::Running, "/opt/dossiva/bin/DossivaServer");
    own->SetState("pgsql_dossiva", TServiceState::Stopped);
    context.serviceManager = [own] { return std::make_unique<TForwardingManager>(own); };
    auto frame = std::make_unique<TF_Services>(context);
    auto* list = frame->findChild<QTreeWidget*>("lvServices");
    ASSERT_TRUE(WaitUntil([&] { return list->topLevelItemCount() == 2; }));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list->headerItem()->text(i), QString::fromUtf8(c.columns[i]));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QString::fromUtf8(c.running));
    EXPECT_EQ(list->topLevelItem(0)->text(2), "/opt/dossiva/bin/DossivaServer");
    EXPECT_EQ(list->topLevelItem(1)->text(1), QString::fromUtf8(c.stopped));
    // Checks that a later refresh also uses the current language, not only the first fill.
    own->SetState("pgsql_dossiva", TServiceState::NotInstalled);
    EXPECT_TRUE(WaitUntil([&] { return list->topLevelItem(1)->text(1) == QString::fromUtf8(c.notInstalled); }));
    const char* names[] = {"btnStart", "btnStop", "btnInstall", "btnUninstall"};
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(frame->findChild<QPushButton*>(names[i])->text(), QString::fromUtf8(c.buttons[i]));
  }
}

TEST_F(ConfiguratorFrames, ButtonsDriveTheServiceManager) {
  TF_Services frame(context);
  auto* list = frame.findChild<QTreeWidget*>("lvServices");
  ASSERT_TRUE(WaitUntil([&] { return list->topLevelItemCount() == 2; }));
  list->setCurrentItem(list->topLevelItem(1));
  auto* install = frame.findChild<QPushButton*>("btnInstall");
  auto* start = frame.findChild<QPushButton*>("btnStart");
  auto* stop = frame.findChild<QPushButton*>("btnStop");
  auto* uninstall = frame.findChild<QPushButton*>("btnUninstall");

  ASSERT_TRUE(WaitUntil([&] { return install->isEnabled(); }));
  install->click();
  ASSERT_TRUE(WaitUntil([&] { return fake->Entry("pgsql_dossiva").has_value(); }));
  ASSERT_TRUE(WaitUntil([&] { return start->isEnabled() && uninstall->isEnabled() && !install->isEnabled(); }));
  // Install writes a command line built from the default database-init options, and the frame
  // shows it in the path column.
  EXPECT_EQ(list->topLevelItem(1)->text(2).toStdString(),
            "/usr/lib/postgresql/15/bin/pg_ctl start -D /var/lib/dossiva/pgdata -w");

  start->click();
  // Start was requested but the fake does not move to Running by itself, so the test sets Running
  // to unlock Stop.
  ASSERT_TRUE(WaitUntil([&] { return list->topLevelItem(1)->text(1) == "Starting service"; }));
  fake->SetState("pgsql_dossiva", TServiceState::Running);
  ASSERT_TRUE(WaitUntil([&] { return stop->isEnabled(); }));
  // The failure text reaches showError unchanged, and exactly one error is reported.
  fake->FailNextCall("Failed to stop pgsql_dossiva.service: Access denied");
  stop->click();
  ASSERT_TRUE(WaitUntil([&] { return errors.size() == 1; }));
  EXPECT_EQ(errors[0], "Failed to stop pgsql_dossiva.service: Access denied");

  // The stop failed, so the state is moved to Stopped by hand to reach Uninstall.
  fake->SetState("pgsql_dossiva", TServiceState::Stopped);
  ASSERT_TRUE(WaitUntil([&] { return uninstall->isEnabled(); }));
  uninstall->click();
  ASSERT_TRUE(WaitUntil([&] {
    // After uninstalling, the path column is cleared and Install is offered again.
    return list->topLevelItem(1)->text(1) == "Service not installed" && list->topLevelItem(1)->text(2).isEmpty() &&
           install->isEnabled();
  }));
  // The failed stop is still recorded. Refreshing the list adds no calls, so this is the full
  // sequence in order.
  EXPECT_EQ(fake->Calls(), (std::vector<std::string>{"install pgsql_dossiva", "start pgsql_dossiva",
                                                      "stop pgsql_dossiva", "uninstall pgsql_dossiva"}));
}

// Unreachable means systemd is absent; reachable but without control means no root rights. Each
// case gets its own notice text.
TEST_F(ConfiguratorFrames, ALineSaysWhyTheServicesCannotBeControlled) {
  const struct {
    TLanguage language;
    bool reachable;
    const char* notice;
  } cases[] = {
      {TLanguage::English, false, "systemd is not running on this machine"},
      {TLanguage::Portuguese, false, "O systemd não está em execução nesta máquina"},
      {TLanguage::Spanish, false, "systemd no se está ejecutando en este equipo"},
      {TLanguage::English, true, "The configurator was started without root rights"},
      {TLanguage::Portuguese, true, "O configurador foi iniciado sem direitos de root"},
      {TLanguage::Spanish, true, "El configurador se inició sin derechos de root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    SetLanguage(c.language);
    auto own = std::make_shared<TFakeServiceManager>();
    own->SetReachable(c.reachable);
    own->SetCanControl(false);
    own->SetState("pgsql_dossiva", TServiceState::Stopped);
    context.serviceManager = [own] { return std::make_unique<TForwardingManager>(own); };
    TF_Services frame(context);
    auto* notice = frame.findChild<QLabel*>("lblNotice");
    auto* list = frame.findChild<QTreeWidget*>("lvServices");
    ASSERT_TRUE(WaitUntil([&] { return !notice->isHidden(); }));
    EXPECT_TRUE(notice->text().startsWith(QString::fromUtf8(c.notice))) << notice->text().toStdString();
    if (!c.reachable) {
      // Without the service manager no rows are shown at all.
      EXPECT_EQ(list->topLevelItemCount(), 0);
    } else {
      // The services are shown, but no action is offered, whatever the state.
      ASSERT_TRUE(WaitUntil([&] { return list->topLevelItemCount() == 2; }));
      list->setCurrentItem(list->topLevelItem(1));
      // Compares against StatusText, so the expected text is the same mapping the frame uses.
      const auto shows = [&](TServiceState state) {
        return WaitUntil([&] { return list->topLevelItem(1)->text(1) == QString::fromUtf8(StatusText(state)); });
      };
      own->SetState("pgsql_dossiva", TServiceState::Running);
      ASSERT_TRUE(shows(TServiceState::Running));
      own->SetState("pgsql_dossiva", TServiceState::Stopped);
      ASSERT_TRUE(shows(TServiceState::Stopped));
    }
    EXPECT_TRUE(Same(Buttons(&frame), {false, false, false, false}));
    // No action was attempted on the manager in any of these cases.
    EXPECT_TRUE(own->Calls().empty());
  }
  // With the manager and the rights there is nothing to say.
  context.serviceManager = [f = fake] { return std::make_unique<TForwardingManager>(f); };
  TF_Services frame(context);
  auto* list = frame.findChild<QTreeWidget*>("lvServices");
  ASSERT_TRUE(WaitUntil([&] { return list->topLevelItemCount() == 2; }));
  // The default fake can be reached and controlled, so the notice stays hidden.
  EXPECT_TRUE(frame.findChild<QLabel*>("lblNotice")->isHidden());
}

TEST_F(ConfiguratorFrames, ACallRunsOffTheWindowThreadWithTheButtonsDisabled) {
  TF_Services frame(context);
  auto* list = frame.findChild<QTreeWidget*>("lvServices");
  ASSERT_TRUE(WaitUntil([&] { return list->topLevelItemCount() == 2; }));
  list->setCurrentItem(list->topLevelItem(1));
  auto* install = frame.findChild<QPushButton*>("btnInstall");
  ASSERT_TRUE(WaitUntil([&] { return install->isEnabled(); }));

  // Held calls block inside the fake until Release.
  fake->Hold();
  // Should the call run on the window's thread, the click would not come back before
  // this releases it, and the call would never be seen waiting.
  std::jthread watchdog([this](std::stop_token stop) {
    // The predicate is always false, so the wait ends only on the 30-second timeout or on the stop
    // request that the jthread destructor makes at the end of the test. The fake is released in
    // either case.
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, std::chrono::seconds(30), [] { return false; });
    fake->Release();
  });
  install->click();
  // Exactly one call is blocked inside the fake while the click has already returned.
  EXPECT_TRUE(WaitUntil([&] { return fake->WaitingCalls() == 1; }));
  EXPECT_TRUE(Same(Buttons(&frame), {false, false, false, false}));
  // The window keeps handling its events meanwhile.
  bool handled = false;
  // A zero-delay timer on the frame runs only if the window thread's event loop is not blocked.
  QTimer::singleShot(0, &frame, [&] { handled = true; });
  EXPECT_TRUE(WaitUntil([&] { return handled; }));
  EXPECT_TRUE(Same(Buttons(&frame), {false, false, false, false}));

  fake->Release();
  // Once released, install completes and the row shows Stopped, which offers Start and Uninstall,
  // matching the first test's table.
  EXPECT_TRUE(WaitUntil([&] { return Same(Buttons(&frame), {true, false, false, true}); }));
  EXPECT_EQ(fake->Calls(), (std::vector<std::string>{"install pgsql_dossiva"}));
}

TEST_F(ConfiguratorFrames, MainWindowSwitchesFramesAndSpeaksTheLanguage) {
  const struct {
    TLanguage language;
    const char* caption;
    const char* services;
    const char* database;
    const char* header;
  } cases[] = {
      {TLanguage::English, "Dossiva - Configurator", "Services", "Database", "Create new database instance"},
      {TLanguage::Portuguese, "Dossiva - Configurador", "Serviços", "Banco de dados",
       "Criar nova instância do banco de dados"},
      {TLanguage::Spanish, "Dossiva - Configurador", "Servicios", "Base de datos",
       "Crear nueva instancia de base de datos"},
  };
  for (const auto& c : cases) {
    SetLanguage(c.language);
    TF_Main window(context);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8(c.caption));
    auto* services = window.findChild<QToolButton*>("btnServices");
    auto* database = window.findChild<QToolButton*>("btnDatabase");
    EXPECT_EQ(services->text(), QString::fromUtf8(c.services));
    EXPECT_EQ(database->text(), QString::fromUtf8(c.database));
    EXPECT_TRUE(services->isChecked());

    // A QPointer becomes null when the widget is deleted, which proves below that switching pages
    // destroys the services frame.
    QPointer<QWidget> first = window.Frame();
    ASSERT_TRUE(qobject_cast<TF_Services*>(first.data()));
    // Clicking the button of the page already shown keeps the same frame.
    services->click();  // the same frame stays, with its list
    EXPECT_EQ(window.Frame(), first.data());

    database->click();
    EXPECT_TRUE(first.isNull());
    auto* db = qobject_cast<TF_DatabaseInit*>(window.Frame());
    ASSERT_TRUE(db);
    EXPECT_EQ(db->findChild<QLabel*>("lblHeader")->text(), QString::fromUtf8(c.header));
    // Returning to Services builds a new frame rather than reusing the deleted one.
    services->click();  // a fresh services frame
    EXPECT_TRUE(qobject_cast<TF_Services*>(window.Frame()));
  }
}
