#pragma once
// The database frame: creates the database cluster and shows initdb's output as it comes.
#include <QWidget>
#include <memory>

#include "configurator/Context.h"
#include "configurator/DatabaseInit.h"

class QPlainTextEdit;
class QPushButton;

namespace dossiva::configurator {

class TF_DatabaseInit : public QWidget {
  Q_OBJECT

 public:
  explicit TF_DatabaseInit(const TConfiguratorContext& context, QWidget* parent = nullptr);
  // Waits for a running initialisation to end.
  ~TF_DatabaseInit() override;

  // Starts one initialisation (the Start button).
  void btnStartClick();

 private:
  void Progress(const QString& text);
  void Complete(int exitCode);
  void Failed(TDatabaseInitError code, const QString& message);

  TDatabaseInitOptions options_;
  std::unique_ptr<TDatabaseInit> databaseInit_;
  QPlainTextEdit* memo_ = nullptr;
  QPushButton* start_ = nullptr;
};

}  // namespace dossiva::configurator
