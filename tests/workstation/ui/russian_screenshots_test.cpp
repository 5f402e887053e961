// Screenshots of what used to show English or lacked a place (into the build
// folder): the open and save dialogs with Qt's Russian texts, a question box
// with "Да" and "Нет", the parameters dialog with the calibration folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QTabWidget>
#include <QTranslator>

#include "common/ui/qt_services.h"
#include "common/ui/russian_texts.h"
#include "data/data_set.h"
#include "settings/ui/params_dlg.h"
#include "support/scripted_services.h"
#include "support/ui/modal.h"

namespace qv {
namespace {

QString Shot(const char* name) { return QString::fromUtf8(QUORVEL_BINARY_DIR) + "/screenshot_" + name + ".png"; }

class RussianScreenshotsGui : public ::testing::Test {
 protected:
  // As the program sets itself up; undone for the tests that follow.
  void SetUp() override {
    translator = InstallRussianQtTexts(*qApp);
    UseRussianLocale();
  }
  void TearDown() override {
    // Destroying a QTranslator also removes it from the application, so later tests no longer get
    // its texts; deleting null is harmless if none was installed.
    delete translator;
    QLocale::setDefault(QLocale::c());
  }
  QTranslator* translator = nullptr;
};

TEST_F(RussianScreenshotsGui, OpenAndSaveDialogs) {
  ASSERT_NE(translator, nullptr) << "Qt's Russian translations (scripts/setup installs them)";
  test::TempDir dir;
  test::WriteFileBytes(dir.file("скважина 12.b3d"), {1, 2, 3});
  QtFileDialogs dialogs;
  DataSet data;
  data.CurrentModel = ModelThird;
  const struct {
    const char* shot;
    bool save;
  } cases[] = {{"open_dialog", false}, {"save_dialog", true}};
  for (const auto& c : cases) {
    QStringList labels;
    // The handler is set up before the dialog opens, because Save and Open below block until it
    // closes.
    auto ran = test::OnNextModal([&](QWidget* w) {
      w->resize(640, 420);
      // Lets the resize and layout take effect before label visibility is read and the picture
      // taken.
      QApplication::processEvents();
      for (QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty()) labels << l->text();
      EXPECT_TRUE(w->grab().save(Shot(c.shot)));
      // Ends the modal loop, so the blocked Save or Open call can return.
      static_cast<QDialog*>(w)->reject();
    });
    if (c.save)
      dialogs.Save(data.SaveDialogRequest(dir.path().string()));
    else
      dialogs.Open(DataSet::OpenDialogRequest(dir.path().string(), 3));
    // Checked first: had no dialog appeared, labels would be empty and both checks below would
    // pass without proving anything.
    ASSERT_TRUE(*ran);
    EXPECT_FALSE(labels.contains("Look in:")) << c.shot;
    EXPECT_FALSE(labels.contains("Files of type:")) << c.shot;
  }
}

TEST_F(RussianScreenshotsGui, AQuestionBox) {
  QtNotifier notifier;
  QStringList buttons;
  auto ran = test::OnNextModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* b : box->buttons()) buttons << b->text();
    EXPECT_TRUE(w->grab().save(Shot("question_box")));
    // Answering the box closes it, which lets Show return.
    box->button(QMessageBox::No)->click();
  });
  notifier.Show("Внимание", "Прервать обращение к прибору", MsgIcon::Question, MsgButtons::YesNo);
  ASSERT_TRUE(*ran);
  // Button order varies with the platform's style; sorted, "Да" comes before "Нет" since Д
  // precedes Н in Unicode.
  buttons.sort();
  EXPECT_EQ(buttons, QStringList({QString::fromUtf8("Да"), QString::fromUtf8("Нет")}));
}

TEST_F(RussianScreenshotsGui, ParametersDialogWithTheCalibrationFolder) {
  CXQVLparams params;
  params.RezDir = "/home/crew/Кворвел/Cdata";
  InstrumentContext context;
  test::ScriptedNotifier notifier;
  TParamsDlg dlg(params, context, notifier);
  auto ran = test::OnNextModal([&](QWidget* w) {
    // Tab indexes start at 0, so this is the third page; the test never selects it, so the dialog
    // must open there by itself.
    EXPECT_EQ(w->findChild<QTabWidget*>("Pages")->currentIndex(), 2);
    EXPECT_TRUE(w->grab().save(Shot("params_connection_page")));
    static_cast<QDialog*>(w)->reject();
  });
  dlg.exec();
  ASSERT_TRUE(*ran);
}

}  // namespace
}  // namespace qv
