#include "workstation/ui/application_setup.h"

#include <QApplication>

#include "common/ui/app_icons.h"
#include "common/ui/russian_texts.h"

namespace qv {

void SetUpWorkstationApplication(QApplication& app) {
  QApplication::setApplicationName("quorvelw");
  // Every window's icon, and the desktop entry the windows belong to.
  QApplication::setWindowIcon(ProgramIconOf(ProgramIcon::Workstation));
  QGuiApplication::setDesktopFileName("quorvelw");
  InstallRussianQtTexts(app);
  UseRussianLocale();
}

}  // namespace qv
