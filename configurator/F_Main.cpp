/*
 * Builds the main window and the default context its frames are created from. The constructor lays
 * out a fixed-width, darkened category column with two exclusive checkable buttons beside a
 * content area. A click on either button goes to ShowFrame, which deletes the current frame and
 * creates one of the requested kind from the same context_, so a frame's state lasts only while it
 * is shown. The Services frame is shown first, and a window without a parent is centred on the
 * primary screen.
 */
#include "configurator/F_Main.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "configurator/F_DatabaseInit.h"
#include "configurator/F_Services.h"
#include "configurator/Translation.h"
#include "platform/service/SystemdServiceManager.h"
#include "base/Settings.h"

namespace dossiva::configurator {

TConfiguratorContext DefaultContext() {
  TConfiguratorContext c;
  // This is a factory rather than an instance: each call makes a new manager, so each services
  // frame that calls it gets its own.
  c.serviceManager = [] { return std::make_unique<platform::service::TSystemdServiceManager>(); };
  c.programFolder = base::ProgramFolder();
  c.databaseInit = DefaultDatabaseInitOptions();
  return c;
}

namespace {

// The button is checkable so the exclusive group can mark the active category. It expands to the
// column's fixed width and keeps a fixed height of 48 px.
QToolButton* CategoryButton(const QString& text, const char* objectName, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(objectName);
  b->setText(text);
  b->setCheckable(true);
  b->setAutoRaise(true);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  b->setFixedHeight(48);
  QFont f = b->font();
  f.setPointSize(16);
  b->setFont(f);
  return b;
}

}  // namespace

TF_Main::TF_Main(TConfiguratorContext context, QWidget* parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName("F_Main");
  setWindowTitle(QString::fromUtf8(Text(TText::MainCaption)));
  resize(1214, 526);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* categories = new QWidget(this);
  categories->setObjectName("catMenuItems");
  categories->setFixedWidth(241);
  categories->setAutoFillBackground(true);
  QPalette palette = categories->palette();
  // darker(112) divides the colour's brightness by 1.12; a value of 240, for instance, becomes
  // about 214.
  palette.setColor(QPalette::Window, palette.color(QPalette::Window).darker(112));
  categories->setPalette(palette);
  auto* categoryLayout = new QVBoxLayout(categories);
  categoryLayout->setContentsMargins(0, 0, 0, 0);
  categoryLayout->setSpacing(0);
  servicesButton_ = CategoryButton(QString::fromUtf8(Text(TText::MainServices)), "btnServices", categories);
  databaseButton_ = CategoryButton(QString::fromUtf8(Text(TText::MainDatabase)), "btnDatabase", categories);
  categoryLayout->addWidget(servicesButton_);
  categoryLayout->addWidget(databaseButton_);
  categoryLayout->addStretch();
  auto* group = new QButtonGroup(this);
  // With an exclusive group, checking one category button unchecks the other.
  group->setExclusive(true);
  group->addButton(servicesButton_);
  group->addButton(databaseButton_);
  layout->addWidget(categories);

  auto* content = new QWidget(this);
  content->setObjectName("pnlContent");
  contentLayout_ = new QVBoxLayout(content);
  contentLayout_->setContentsMargins(16, 16, 16, 16);
  layout->addWidget(content, 1);

  connect(servicesButton_, &QToolButton::clicked, this, [this] { ShowFrame(TFrameKind::Services); });
  connect(databaseButton_, &QToolButton::clicked, this, [this] { ShowFrame(TFrameKind::Database); });

  // setChecked does not emit clicked, so the first frame has to be shown by a direct call.
  servicesButton_->setChecked(true);
  ShowFrame(TFrameKind::Services);

  // Only a top-level window is centred. The rectangle keeps the window's size while its centre
  // moves to that of the screen's available area; on a 1920×1040 area centred at (960, 520), the
  // 1214×526 window lands with its top-left corner at about (354, 258).
  if (!parent) {
    if (const auto* screen = QGuiApplication::primaryScreen()) {
      QRect r = frameGeometry();
      r.moveCenter(screen->availableGeometry().center());
      move(r.topLeft());
    }
  }
}

TF_Main::~TF_Main() = default;

void TF_Main::ShowFrame(TFrameKind kind) {
  // Clicking the category that is already shown keeps the current frame and its state.
  if (frame_ && frameKind_ == kind) return;
  delete frame_;  // a running database initialisation is waited for here
  // frame_ is cleared before the new frame is created, so it never points at the deleted one.
  frame_ = nullptr;
  if (kind == TFrameKind::Services)
    frame_ = new TF_Services(context_, this);
  else
    frame_ = new TF_DatabaseInit(context_, this);
  frameKind_ = kind;
  contentLayout_->addWidget(frame_);
  // A widget added to a window that is already visible stays hidden until shown.
  frame_->show();
}

}  // namespace dossiva::configurator
