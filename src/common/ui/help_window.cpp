#include "common/ui/help_window.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace qv {

QString HelpDirectory() {
  const QString env = qEnvironmentVariable("QUORVEL_HELP_DIR");
  if (!env.isEmpty()) return env;
  const QString beside = QCoreApplication::applicationDirPath() + "/help/quorvelw";
  if (QFileInfo::exists(beside + "/index.html")) return beside;
#ifdef QUORVEL_HELP_DIR
  return QString::fromUtf8(QUORVEL_HELP_DIR) + "/quorvelw";
#else
  return beside;
#endif
}

QString HelpPage(int topic) {
  const QString dir = HelpDirectory();
  const QString page = topic == 0 ? dir + "/index.html" : dir + QString("/%1.html").arg(topic);
  return QFileInfo::exists(page) ? page : dir + "/index.html";
}

void ShowHelp(QWidget* parent, int topic) {
  static QPointer<QDialog> window;
  if (!window) {
    window = new QDialog(parent ? parent->window() : nullptr);
    window->setObjectName("HelpWindow");
    window->setWindowTitle(QString::fromUtf8("Помощь — Кворвел для Windows"));
    window->resize(640, 520);
    auto* layout = new QVBoxLayout(window);
    auto* browser = new QTextBrowser(window);
    browser->setObjectName("HelpBrowser");
    browser->setOpenLinks(true);
    layout->addWidget(browser);
  }
  auto* browser = window->findChild<QTextBrowser*>("HelpBrowser");
  browser->setSearchPaths({HelpDirectory()});
  browser->setSource(QUrl::fromLocalFile(HelpPage(topic)));
  window->show();
  window->raise();
}

}  // namespace qv
