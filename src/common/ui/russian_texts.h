#pragma once
// Russian everywhere: Qt's own texts (file dialogs, standard buttons, context
// menus) from Qt's translations, and message-box buttons worded as a Russian
// Windows words them.
#include <QStringList>

class QCoreApplication;
class QMessageBox;
class QTranslator;

namespace qv {

// Loads Qt's Russian translations: from Qt's translations folder (Debian:
// the qt6-translations-l10n package), else from a "translations" folder
// beside the program. Returns the installed translator (owned by the
// application), or null when none was found: Qt then keeps its English texts
// and the program's own texts stay Russian.
QTranslator* InstallRussianQtTexts(QCoreApplication& app);
// The same from these folders, tried in order.
QTranslator* InstallRussianQtTexts(QCoreApplication& app, const QStringList& folders);

// Dates, times and sizes in Qt's widgets (date pickers, the file dialogs'
// columns) as a Russian system writes them. Numbers the program reads or
// writes itself do not depend on it.
void UseRussianLocale();

// "ОК", "Отмена", "Да", "Нет", "Повторить", "Прервать", "Пропустить" on the
// standard buttons the box has.
void SetRussianButtonTexts(QMessageBox& box);

}  // namespace qv
