#include "common/ui/help_window.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace qv {

QString HelpDirectory(const HelpBook& book) {
  const QString env = qEnvironmentVariable(book.envVariable);
  if (!env.isEmpty()) return env;
  const QString folder = QString::fromUtf8(book.folder);
  const QString beside = QCoreApplication::applicationDirPath() + "/help/" + folder;
  if (QFileInfo::exists(beside + "/index.html")) return beside;
#ifdef QUORVEL_HELP_DIR
  return QString::fromUtf8(QUORVEL_HELP_DIR) + "/" + folder;
#else
  return beside;
#endif
}

QString HelpPage(int topic, const HelpBook& book) {
  const QString dir = HelpDirectory(book);
  const QString page = topic == 0 ? dir + "/index.html" : dir + QString("/%1.html").arg(topic);
  return QFileInfo::exists(page) ? page : dir + "/index.html";
}

void ShowHelp(QWidget* parent, int topic, const HelpBook& book) {
  static QHash<QString, QPointer<QDialog>> windows;
  QPointer<QDialog>& window = windows[QString::fromUtf8(book.folder)];
  if (!window) {
    window = new QDialog(parent ? parent->window() : nullptr);
    window->setObjectName("HelpWindow");
    window->setWindowTitle(QString::fromUtf8(book.title));
    window->resize(640, 520);
    auto* layout = new QVBoxLayout(window);
    auto* browser = new QTextBrowser(window);
    browser->setObjectName("HelpBrowser");
    browser->setOpenLinks(true);
    layout->addWidget(browser);
  }
  auto* browser = window->findChild<QTextBrowser*>("HelpBrowser");
  browser->setSearchPaths({HelpDirectory(book)});
  browser->setSource(QUrl::fromLocalFile(HelpPage(topic, book)));
  window->show();
  window->raise();
}

}  // namespace qv
