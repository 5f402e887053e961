// Help: every help context of the main window and its dialogs opens a page
// of ours, F1 in a dialog opens its topic, and every link of the pages leads
// somewhere.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>

#include "common/ui/help_window.h"
#include "graph/ui/gr_prop_dlg.h"
#include "instrument/ui/read_dialogs.h"
#include "settings/ui/params_dlg.h"
#include "support/scripted_services.h"
#include "support/ui/modal.h"

namespace qv {
namespace {

QTextBrowser* HelpBrowser() {
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == "HelpWindow" && w->isVisible()) return w->findChild<QTextBrowser*>("HelpBrowser");
  return nullptr;
}

void CloseHelp() {
  if (QTextBrowser* b = HelpBrowser()) b->window()->close();
}

// Presses F1 on the focused control of the dialog while it is shown and
// gives the page the help window then shows ("" when none showed).
QString PageAfterF1(QDialog& dlg) {
  QString page;
  auto ran = test::OnNextModal([&](QWidget* w) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && w->isAncestorOf(focus) ? focus : w, Qt::Key_F1);
    if (QTextBrowser* b = HelpBrowser()) page = QFileInfo(b->source().toLocalFile()).fileName();
    CloseHelp();
    static_cast<QDialog*>(w)->reject();
  });
  dlg.exec();
  EXPECT_TRUE(*ran);
  return page;
}

TEST(HelpPagesGui, F1InTheDialogsOpensTheirTopics) {
  CXQVLparams params;
  InstrumentContext context;
  test::ScriptedNotifier notifier;
  TParamsDlg parameters(params, context, notifier);
  TMemoryIntervalDlg interval;
  TGrPropDlg look(params, notifier);
  InstallHelpKey();
  EXPECT_EQ(PageAfterF1(parameters), "100.html");
  EXPECT_EQ(PageAfterF1(interval), "900.html");
  EXPECT_EQ(PageAfterF1(look), "600.html");
}

TEST(HelpPagesGui, EveryContextInUseHasAPageOfItsOwn) {
  // The main window's contents (0) and "Прибор" (1), and its dialogs'.
  CXQVLparams params;
  InstrumentContext context;
  test::ScriptedNotifier notifier;
  TParamsDlg parameters(params, context, notifier);
  TMemoryIntervalDlg interval;
  const int contexts[] = {0, 1, HelpContextOf(&parameters), HelpContextOf(&interval)};
  for (int topic : contexts) {
    ASSERT_GE(topic, 0);
    const QString page = HelpPage(topic);
    EXPECT_TRUE(topic == 0 ? page.endsWith("/index.html") : page.endsWith(QString("/%1.html").arg(topic)))
        << topic << " falls back to " << page.toStdString();
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page.toStdString();
    const QString html = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(html.contains("lang=\"ru\"")) << page.toStdString();
    EXPECT_TRUE(html.contains("<h1>")) << page.toStdString();
  }
}

TEST(HelpPagesGui, EveryLinkOfThePagesLeadsToAPageAndPlaceThatExist) {
  const QDir dir(HelpDirectory());
  const QStringList pages = dir.entryList({"*.html"}, QDir::Files);
  ASSERT_FALSE(pages.isEmpty());
  const QRegularExpression href("href=\"([^\"#]*)(?:#([^\"]*))?\"");
  for (const QString& name : pages) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    for (auto m = href.globalMatch(html); m.hasNext();) {
      const auto link = m.next();
      const QString target = link.captured(1).isEmpty() ? name : link.captured(1);
      if (target.contains(':')) continue;  // outside the help
      QFile t(dir.filePath(target));
      ASSERT_TRUE(t.open(QIODevice::ReadOnly)) << name.toStdString() << " -> " << target.toStdString();
      const QString anchor = link.captured(2);
      if (!anchor.isEmpty()) {
        EXPECT_TRUE(QString::fromUtf8(t.readAll()).contains("id=\"" + anchor + "\""))
            << name.toStdString() << " -> " << target.toStdString() << "#" << anchor.toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace qv
