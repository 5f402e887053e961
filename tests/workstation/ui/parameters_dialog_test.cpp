// The parameters dialog keeps what the settings hold: the stored port stays
// chosen when no link is open, and the calibration folder is shown and stored.
#include <gtest/gtest.h>

#include <filesystem>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "common/ui/qt_services.h"
#include "settings/ui/params_dlg.h"
#include "sim/pty.h"
#include "support/scripted_services.h"
#include "support/ui/modal.h"

namespace qv {
namespace {

// Opens the dialog, lets `act` look at it and then presses "Закрыть".
void RunAndClose(TParamsDlg& dlg, std::function<void(QWidget*)> act) {
  auto ran = test::OnNextModal([act](QWidget* w) {
    act(w);
    w->findChild<QPushButton*>("OKBtn")->click();
  });
  dlg.exec();
  EXPECT_TRUE(*ran);
}

TEST(ParametersDialogPortGui, TheStoredPortStaysChosenWithoutAnOpenLink) {
  // Two ports of our own, listed by names in a folder of the test.
  sim::PtyPair first, second;
  ASSERT_TRUE(first.ok() && second.ok()) << first.error() << second.error();
  test::TempDir dir;
  std::filesystem::create_symlink(first.SlavePath(), dir.path() / "ttyA");
  std::filesystem::create_symlink(second.SlavePath(), dir.path() / "ttyB");
  CXQVLparams params;
  InstrumentContext context;  // no link open (a file was opened, say)
  test::ScriptedNotifier notifier;
  TParamsDlg dlg(params, context, notifier);
  dlg.SetLinkOptions({dir.file("tty*"), ""});
  const struct {
    std::string stored;
    std::string chosen;  // the item the dialog starts with; empty: the first
  } cases[] = {
      {dir.file("ttyB"), dir.file("ttyB")},
      {dir.file("ttyA"), dir.file("ttyA")},
      {dir.file("ttyC"), ""},  // not listed: the first item, as before
  };
  for (const auto& c : cases) {
    params.PortName = c.stored;
    params.PortSerial = "RS-232C";
    std::string shown, firstItem;
    RunAndClose(dlg, [&](QWidget* w) {
      auto* box = w->findChild<QComboBox*>("PribComPortCb");
      shown = FromQt(box->currentText());
      firstItem = FromQt(box->itemText(0));
    });
    const std::string expected = c.chosen.empty() ? firstItem.substr(0, firstItem.find(' ')) : c.chosen;
    EXPECT_EQ(shown.substr(0, shown.find(' ')), expected) << c.stored;
    EXPECT_EQ(params.PortName, expected) << "what Закрыть stored";
  }
}

TEST(ParametersDialogPortGui, TheCalibrationFolderIsShownAndStored) {
  CXQVLparams params;
  params.RezDir = "/data/Cdata";
  InstrumentContext context;
  test::ScriptedNotifier notifier;
  TParamsDlg dlg(params, context, notifier);
  RunAndClose(dlg, [&](QWidget* w) {
    auto* pages = w->findChild<QTabWidget*>("Pages");
    auto* edit = w->findChild<QLineEdit*>("RezDirEd");
    ASSERT_NE(edit, nullptr);
    // On the page shown first, beside the port.
    EXPECT_TRUE(pages->currentWidget()->isAncestorOf(edit));
    EXPECT_EQ(edit->text(), QString::fromUtf8("/data/Cdata"));
    edit->setText(QString::fromUtf8("  /мои данные/Cdata "));
  });
  EXPECT_EQ(params.RezDir, "/мои данные/Cdata");
  // An emptied field keeps the folder.
  RunAndClose(dlg, [&](QWidget* w) { w->findChild<QLineEdit*>("RezDirEd")->clear(); });
  EXPECT_EQ(params.RezDir, "/мои данные/Cdata");
}

}  // namespace
}  // namespace qv
