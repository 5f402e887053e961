#pragma once
// The recorder's help pages (help/mervik/): the contents and one page per
// window and dialog, by topic number.
#include "common/ui/help_window.h"

namespace qv {

inline constexpr HelpBook kRecorderHelp{"mervik", "MERVIK_HELP_DIR", "Помощь — Регистратор глубины"};
constexpr int kHelpWindowTopic = 1;     // the main window
constexpr int kHelpSetupTopic = 2;      // "Установка глубины и ММ"
constexpr int kHelpInterfaceTopic = 3;  // "Настройка порта и интерфейса"
constexpr int kHelpFilesTopic = 4;      // the depth file series

}  // namespace qv
