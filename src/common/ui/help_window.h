#pragma once
// The help of the workstation: HTML pages, one per topic number, shown in a
// help window of our own. Topic 0 is the contents.
#include <QString>

class QWidget;

namespace qv {

// The folder of the help pages: $QUORVEL_HELP_DIR, else "help/quorvelw"
// beside the program, else the sources' help folder.
QString HelpDirectory();
// The page of a topic ("index.html" for the contents).
QString HelpPage(int topic);
// Shows the page in the one help window (created on first use).
void ShowHelp(QWidget* parent, int topic);

}  // namespace qv
