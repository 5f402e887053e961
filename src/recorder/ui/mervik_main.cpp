// mervik: the depth recorder.
//
//   mervik [FILE]   FILE: a depth file series to record into as soon as the
//                   counter answers, as if it had been chosen in
//                   "Записать в ..."
#include <QApplication>
#include <QFileInfo>
#include <memory>

#include "common/ui/app_icons.h"
#include "common/ui/qt_services.h"
#include "common/ui/russian_texts.h"
#include "recorder/ui/recorder_form.h"
#include "settings/environment.h"
#include "settings/registry_store.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setApplicationName("mervik");
  // Every window's icon, and the desktop entry the window belongs to.
  app.setWindowIcon(qv::ProgramIconOf(qv::ProgramIcon::Recorder));
  QGuiApplication::setDesktopFileName("mervik");
  // Qt's own dialogs (the save dialog of "Записать в ...") in Russian, as on a crew's machine.
  qv::InstallRussianQtTexts(app);
  qv::UseRussianLocale();

  std::unique_ptr<qv::RegistryStore> store;
  try {
    store = qv::CreateRegistryStore(qv::ProcessEnvironment());
  } catch (const std::exception&) {
    // No settings store: the defaults, nothing is kept.
  }

  qv::RecorderWindowSetup setup;
  setup.store = store.get();
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (!arg.startsWith('-')) setup.recordFile = qv::FromQt(QFileInfo(arg).absoluteFilePath());
  }
  int rc = 0;
  {
    qv::TForm1 form(setup);
    form.show();
    rc = app.exec();
  }
  return rc;
}
