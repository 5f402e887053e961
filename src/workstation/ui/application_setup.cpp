#include "workstation/ui/application_setup.h"

#include <QApplication>

#include "common/ui/russian_texts.h"

namespace qv {

void SetUpWorkstationApplication(QApplication& app) {
  QApplication::setApplicationName("quorvelw");
  InstallRussianQtTexts(app);
  UseRussianLocale();
}

}  // namespace qv
