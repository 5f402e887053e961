/*
 * Puts Qt's own texts, the default locale and the message-box buttons into Russian. The translator
 * and the locale apply to the whole application, while button texts are set on each box by its
 * caller.
 */
#include "common/ui/russian_texts.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

namespace qv {

QTranslator* InstallRussianQtTexts(QCoreApplication& app) {
  return InstallRussianQtTexts(app, {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                     QCoreApplication::applicationDirPath() + "/translations"});
}

QTranslator* InstallRussianQtTexts(QCoreApplication& app, const QStringList& folders) {
  for (const QString& folder : folders) {
    auto* translator = new QTranslator(&app);
    // A folder counts only if the file both loads and installs; otherwise this translator is
    // deleted and the next folder is tried.
    if (translator->load(QStringLiteral("qtbase_ru"), folder) && QCoreApplication::installTranslator(translator))
      return translator;
    delete translator;
  }
  return nullptr;
}

void UseRussianLocale() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

void SetRussianButtonTexts(QMessageBox& box) {
  const struct {
    QMessageBox::StandardButton button;
    const char* text;
  } texts[] = {
      {QMessageBox::Ok, "ОК"},          {QMessageBox::Cancel, "Отмена"},  {QMessageBox::Yes, "Да"},
      {QMessageBox::No, "Нет"},         {QMessageBox::Retry, "Повторить"}, {QMessageBox::Abort, "Прервать"},
      {QMessageBox::Ignore, "Пропустить"},
  };
  // button() gives null for a button the box lacks, so the standard buttons must be set before
  // this call.
  for (const auto& t : texts)
    if (QAbstractButton* b = box.button(t.button)) b->setText(QString::fromUtf8(t.text));
}

}  // namespace qv
