// DossivaConfigurator: installs, starts, stops and removes the server's and the
// database's services and creates the database cluster.
#include <QApplication>
#include <QStyleFactory>

#include "configurator/F_Main.h"
#include "configurator/Translation.h"

int main(int argc, char** argv) {
  using namespace dossiva::configurator;
  QApplication app(argc, argv);
  if (auto* style = QStyleFactory::create("Fusion")) QApplication::setStyle(style);
  SetLanguage(LanguageForLocaleName(UserLocaleName()));
  TF_Main window(DefaultContext());
  window.show();
  return QApplication::exec();
}
