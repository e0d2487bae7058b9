#pragma once
// The configurator's main window: two category buttons on the left ("Services",
// "Database") switch the frame shown in the rest of the window.
#include <QWidget>

#include "configurator/Context.h"

class QToolButton;
class QVBoxLayout;

namespace dossiva::configurator {

enum class TFrameKind { Services, Database };

class TF_Main : public QWidget {
  Q_OBJECT

 public:
  explicit TF_Main(TConfiguratorContext context, QWidget* parent = nullptr);
  ~TF_Main() override;

  // Shows a frame of that kind; nothing happens when one is shown already, otherwise the
  // frame shown is freed and a fresh one takes its place.
  void ShowFrame(TFrameKind kind);
  QWidget* Frame() const { return frame_; }
  TFrameKind FrameKind() const { return frameKind_; }

 private:
  TConfiguratorContext context_;
  QToolButton* servicesButton_ = nullptr;
  QToolButton* databaseButton_ = nullptr;
  QVBoxLayout* contentLayout_ = nullptr;
  QWidget* frame_ = nullptr;
  TFrameKind frameKind_ = TFrameKind::Services;
};

}  // namespace dossiva::configurator
