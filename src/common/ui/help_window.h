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

}  // namespace qv
