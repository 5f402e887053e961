/*
 * Finds the HTML folder of a help book, shows its pages in a text browser dialog and answers F1
 * with the topic of the focused control. SetHelpContext stores a topic as a dynamic property on a
 * widget; the F1 filter looks it up through HelpContextOf and hands a positive one to ShowHelp.
 * Dialogs are kept per book folder and reused. InstallHelpKey has an effect only once the
 * application object exists.
 */
#include "common/ui/help_window.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QKeyEvent>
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
  // The environment variable wins over the other places, with no check that the folder exists.
  if (!env.isEmpty()) return env;
  const QString folder = QString::fromUtf8(book.folder);
  const QString beside = QCoreApplication::applicationDirPath() + "/help/" + folder;
  if (QFileInfo::exists(beside + "/index.html")) return beside;
  // Installed: the programs in bin/, their help in share/quorvel/help/.
  const QString installed = QCoreApplication::applicationDirPath() + "/../share/quorvel/help/" + folder;
  if (QFileInfo::exists(installed + "/index.html")) return QFileInfo(installed).canonicalFilePath();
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
  // The pointer turns null when Qt deletes the dialog, for instance together with its owner, and
  // the next call then builds a new one.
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
  // Over a modal dialog the help window must belong to it, or the dialog
  // blocks it.
  QWidget* owner = parent ? parent->window() : nullptr;
  // The window flags are passed along because setParent without them would embed the dialog in its
  // owner as a child widget. Changing the parent also hides it, so the show below is needed.
  if (owner && window->parentWidget() != owner) window->setParent(owner, window->windowFlags());
  auto* browser = window->findChild<QTextBrowser*>("HelpBrowser");
  browser->setSearchPaths({HelpDirectory(book)});
  browser->setSource(QUrl::fromLocalFile(HelpPage(topic, book)));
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
    // A watched object that is no widget gives null here; the lookup then returns -1 and the event
    // passes on.
    if (!w) w = qobject_cast<QWidget*>(watched);
    const int topic = HelpContextOf(w);
    if (topic < 0) return false;
    e->accept();  // a short-cut override taken: the key press follows
    // Help opens on the key press alone, or one F1 could open it twice. Topic 0 swallows the key
    // without showing anything.
    if (e->type() == QEvent::KeyPress && topic > 0) ShowHelp(w, topic);
    return true;
  }
};

}  // namespace

void SetHelpContext(QWidget* widget, int topic) { widget->setProperty(kHelpContextProperty, topic); }

int HelpContextOf(const QWidget* widget) {
  // The nearest widget with a topic wins, so a topic set on a dialog covers its controls that have
  // none of their own.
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
