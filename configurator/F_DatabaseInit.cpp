/*
 * Builds the database frame: a header, a read-only output box and a Start button, and drives one
 * TDatabaseInit per click. A click clears the output, disables Start and replaces any earlier
 * initialisation with a fresh one built from the options copied at construction. The three
 * callbacks fire on the initialisation's own thread, so each copies its data into a queued call on
 * this frame, and Progress, Complete or Failed then run on the main thread. Start stays disabled
 * until Complete or Failed runs.
 */
#include "configurator/F_DatabaseInit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "configurator/Translation.h"

namespace dossiva::configurator {
namespace {

QString Qs(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TF_DatabaseInit::TF_DatabaseInit(const TConfiguratorContext& context, QWidget* parent)
    : QWidget(parent), options_(context.databaseInit) {
  setObjectName("F_DatabaseInit");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);

  auto* header = new QLabel(Qs(Text(TText::DatabaseHeader)), this);
  header->setObjectName("lblHeader");
  QFont headerFont = header->font();
  headerFont.setPointSize(16);
  header->setFont(headerFont);
  layout->addWidget(header);

  auto* subHeader = new QLabel(Qs(Text(TText::DatabaseSubHeader)), this);
  subHeader->setObjectName("lblSubHeader");
  subHeader->setWordWrap(true);
  QFont subFont = subHeader->font();
  subFont.setPointSize(13);
  if (CurrentLanguage() == TLanguage::Spanish) subFont.setFamily("Tahoma");
  subHeader->setFont(subFont);
  layout->addWidget(subHeader);

  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("mmoOutput");
  memo_->setReadOnly(true);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // The stretch factor of 1 gives the output box all the vertical space the labels and the bottom
  // row leave.
  layout->addWidget(memo_, 1);

  auto* bottom = new QWidget(this);
  bottom->setObjectName("pnlBottom");
  bottom->setFixedHeight(40);
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(0, 0, 0, 0);
  start_ = new QPushButton(Qs(Text(TText::DatabaseStart)), bottom);
  start_->setObjectName("btnStart");
  start_->setFixedSize(129, 40);
  bottomLayout->addWidget(start_);
  bottomLayout->addStretch();
  layout->addWidget(bottom);

  connect(start_, &QPushButton::clicked, this, &TF_DatabaseInit::btnStartClick);
}

// Resetting here makes the wait for initdb happen in the destructor body, before the frame's
// members and child widgets are torn down.
TF_DatabaseInit::~TF_DatabaseInit() {
  // Its events are queued to this frame; Qt drops the ones still pending with it.
  databaseInit_.reset();
}

void TF_DatabaseInit::btnStartClick() {
  memo_->clear();
  start_->setEnabled(false);
  // The previous run's destructor waits for its thread, so that run has ended before the new one
  // is created.
  databaseInit_.reset();
  databaseInit_ = std::make_unique<TDatabaseInit>(options_);
  // The initialisation reports on its own thread; the frame handles it on the main thread.
  databaseInit_->OnProgress = [this](const std::string& text) {
    // The text is copied into a QString because the std::string reference is only valid until this
    // callback returns, and the queued call runs later.
    QMetaObject::invokeMethod(this, [this, t = QString::fromStdString(text)] { Progress(t); },
                              Qt::QueuedConnection);
  };
  databaseInit_->OnComplete = [this](int exitCode) {
    QMetaObject::invokeMethod(this, [this, exitCode] { Complete(exitCode); }, Qt::QueuedConnection);
  };
  databaseInit_->OnError = [this](TDatabaseInitError code, const std::string& message) {
    QMetaObject::invokeMethod(
        this, [this, code, m = QString::fromStdString(message)] { Failed(code, m); }, Qt::QueuedConnection);
  };
  // Start comes after all three callbacks are set, so the thread never runs without them.
  databaseInit_->Start();
}

// For example, a chunk "done\r\n" loses its "\n" and then its "\r" and is appended as "done". A
// chunk that ends mid-line still gets a line of its own.
void TF_DatabaseInit::Progress(const QString& text) {
  // Each chunk starts a new line; its own closing line break makes no empty line.
  QString line = text;
  if (line.endsWith('\n')) line.chop(1);
  if (line.endsWith('\r')) line.chop(1);
  memo_->appendPlainText(line);
}

void TF_DatabaseInit::Complete(int exitCode) {
  if (exitCode == 0)
    memo_->appendPlainText(Qs(Text(TText::DatabaseCreated)));
  else
    memo_->appendPlainText(Qs(Text(TText::DatabaseError)) + " " + QString::number(exitCode));
  start_->setEnabled(true);
}

void TF_DatabaseInit::Failed(TDatabaseInitError code, const QString& message) {
  // Only ieCustom carries a message of its own; ieError shows the generic unknown-error text.
  memo_->appendPlainText(code == TDatabaseInitError::ieCustom ? message : Qs(Text(TText::DatabaseUnknownError)));
  start_->setEnabled(true);
}

}  // namespace dossiva::configurator
