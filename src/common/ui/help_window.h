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

// The help topic of a window or a control (0: none). F1 opens the topic of
// the focused control or of the nearest window around it that has one; a
// topic of 0 opens nothing. Where none is set (the main window) F1 goes on to
// the window's own short-cut.
void SetHelpContext(QWidget* widget, int topic);
int HelpContextOf(const QWidget* widget);  // -1: none set up to the top
// Installs the application's F1 handling (once; later calls do nothing).
void InstallHelpKey();

}  // namespace qv
