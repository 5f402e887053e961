#pragma once
// The help of the programs: HTML pages, one per topic number, shown in a
// help window of our own. Topic 0 is the contents.
#include <QString>

class QWidget;

namespace qv {

// A program's help: the folder of its pages (under help/ in the sources, or
// beside the program), the environment variable that may name another
// folder, and the title of its window.
struct HelpBook {
  const char* folder;
  const char* envVariable;
  const char* title;
};
inline constexpr HelpBook kWorkstationHelp{"quorvelw", "QUORVEL_HELP_DIR", "Помощь — Кворвел для Windows"};

// The folder of the help pages: the book's environment variable, else
// "help/<folder>" beside the program, else the sources' help folder.
QString HelpDirectory(const HelpBook& book = kWorkstationHelp);
// The page of a topic ("index.html" for the contents).
QString HelpPage(int topic, const HelpBook& book = kWorkstationHelp);
// Shows the page in the book's one help window (created on first use).
void ShowHelp(QWidget* parent, int topic, const HelpBook& book = kWorkstationHelp);

// The help topic of a window or a control (0: none). F1 opens the topic of
// the focused control or of the nearest window around it that has one; a
// topic of 0 opens nothing. Where none is set (the main window) F1 goes on to
// the window's own short-cut.
void SetHelpContext(QWidget* widget, int topic);
int HelpContextOf(const QWidget* widget);  // -1: none set up to the top
// Installs the application's F1 handling (once; later calls do nothing).
void InstallHelpKey();

}  // namespace qv
