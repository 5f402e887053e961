// Russian everywhere: Qt's own dialogs from Qt's translations (with a quiet
// fallback to its English texts), message boxes with the buttons of a
// Russian Windows.
#include "common/ui/russian_texts.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTranslator>

#include "common/ui/qt_services.h"
#include "support/ui/modal.h"

namespace qv {
namespace {

// Each button set is shown in a real box; the callback set up beforehand collects the button texts
// and then closes the box so that Show can return.
TEST(RussianTextsGui, MessageBoxButtonsReadAsOnARussianWindows) {
  const struct {
    MsgButtons buttons;
    QStringList texts;
  } cases[] = {
      {MsgButtons::Ok, {"ОК"}},
      {MsgButtons::OkCancel, {"ОК", "Отмена"}},
      {MsgButtons::YesNo, {"Да", "Нет"}},
      {MsgButtons::YesNoCancel, {"Да", "Нет", "Отмена"}},
      {MsgButtons::RetryCancel, {"Повторить", "Отмена"}},
      {MsgButtons::AbortRetryIgnore, {"Прервать", "Повторить", "Пропустить"}},
  };
  QtNotifier notifier;
  for (const auto& c : cases) {
    QStringList shown;
    auto ran = test::OnNextModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      // Leaves just the callback, not the test; the checks after Show still run.
      ASSERT_NE(box, nullptr);
      for (QAbstractButton* b : box->buttons()) shown << b->text();
      // Which button is clicked does not matter here, as the answer is not looked at.
      box->buttons().first()->click();
    });
    notifier.Show("Внимание", "Текст", MsgIcon::Question, c.buttons);
    EXPECT_TRUE(*ran);
    // The order of buttons in a box depends on the platform's style, so both lists are sorted and
    // compared as sets of texts.
    shown.sort();
    QStringList expected = c.texts;
    expected.sort();
    EXPECT_EQ(shown, expected) << shown.join(',').toStdString();
  }
}

TEST(RussianTextsGui, QtsOwnDialogsInRussianOrQuietlyInEnglish) {
  // Builds a new dialog on each call, so that its texts are looked up with the translators
  // installed at that moment. The native dialog is turned off because the labels found by object
  // name exist only in Qt's own.
  auto labels = [] {
    QFileDialog dlg(nullptr, "x");
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    QStringList texts;
    for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"})
      if (auto* l = dlg.findChild<QLabel*>(name)) texts << l->text();
    return texts;
  };
  // Nowhere to load them from: Qt keeps its own texts.
  EXPECT_EQ(InstallRussianQtTexts(*qApp, {"/nonexistent"}), nullptr);
  // Has to be read before the translator is installed, as the base for the comparison below.
  const QStringList english = labels();
  ASSERT_EQ(english.size(), 3);
  EXPECT_EQ(english[0], "Look in:");

  QTranslator* translator = InstallRussianQtTexts(*qApp);
  ASSERT_NE(translator, nullptr) << "Qt's Russian translations (scripts/setup installs them)";
  const QStringList russian = labels();
  // Deleting a QTranslator also removes it from the application. Done before the checks, so that a
  // failed one cannot leave later tests with Russian texts.
  delete translator;
  ASSERT_EQ(russian.size(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(russian[i], english[i]);
    EXPECT_TRUE(russian[i].contains(QRegularExpression("[А-Яа-я]"))) << russian[i].toStdString();
  }
}

}  // namespace
}  // namespace qv
