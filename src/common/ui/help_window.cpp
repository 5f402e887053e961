#include "common/ui/help_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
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
  // Over a modal dialog the help window must belong to it, or the dialog
  // blocks it.
  QWidget* owner = parent ? parent->window() : nullptr;
  if (owner && window->parentWidget() != owner) window->setParent(owner, window->windowFlags());
  auto* browser = window->findChild<QTextBrowser*>("HelpBrowser");
  browser->setSearchPaths({HelpDirectory()});
  browser->setSource(QUrl::fromLocalFile(HelpPage(topic)));
  window->show();
  window->raise();
}

namespace {

constexpr const char* kHelpContextProperty = "helpContext";

// F1 anywhere in the application: the help topic of the focused control.
class HelpKey : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier) return false;
    QWidget* w = QApplication::focusWidget();
    if (!w) w = qobject_cast<QWidget*>(watched);
    const int topic = HelpContextOf(w);
    if (topic < 0) return false;
    e->accept();  // a short-cut override taken: the key press follows
    if (e->type() == QEvent::KeyPress && topic > 0) ShowHelp(w, topic);
    return true;
  }
};

}  // namespace

void SetHelpContext(QWidget* widget, int topic) { widget->setProperty(kHelpContextProperty, topic); }

int HelpContextOf(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    const QVariant v = w->property(kHelpContextProperty);
    if (v.isValid()) return v.toInt();
  }
  return -1;
}

void InstallHelpKey() {
  static QPointer<HelpKey> installed;
  if (installed || !qApp) return;
  installed = new HelpKey(qApp);
  qApp->installEventFilter(installed);
}

}  // namespace qv
