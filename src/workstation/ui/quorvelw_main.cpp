// quorvelw: the instrument workstation.
#include <QApplication>
#include <QFileInfo>

#include "common/ui/qt_services.h"
#include "settings/settings.h"
#include "workstation/ui/application_setup.h"
#include "workstation/ui/graph_windows.h"
#include "workstation/ui/logo_app_form.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  qv::SetUpWorkstationApplication(app);

  const qv::StartupContext ctx = qv::StartupContext::Current();
  qv::QtNotifier startupNotifier;
  auto store = qv::CreateRegistryStore(ctx.env);
  // Settings, then the command line; neither ever stops the start.
  std::unique_ptr<qv::CXQVLparams> params =
      qv::LoadStartupSettings(*store, ctx, qv::CommandTail(argc, argv), startupNotifier);

  int rc = 0;
  {
    qv::TLogoAppForm form(*params);
    qv::WorkstationWindows windows(form, *params);
    // A data file named on the command line opens once the window has appeared.
    for (int i = argc - 1; i >= 1; --i) {
      const QString arg = QString::fromLocal8Bit(argv[i]);
      if (!arg.startsWith('-') && QFileInfo(arg).isFile()) {
        form.SetStartupFile(qv::FromQt(QFileInfo(arg).absoluteFilePath()));
        break;
      }
    }
    form.show();
    rc = app.exec();
  }
  qv::WriteSettings(*params, *store, startupNotifier);
  return rc;
}
