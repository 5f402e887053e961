#pragma once
// The workstation's application object as the program (and its tests) set
// it up before the first window.
class QApplication;

namespace qv {

// The program's name and icon, Qt's Russian texts and the Russian locale of Qt's widgets. No application display name is
// set: Qt would append it to every window title, and the captions are the
// windows' own ("Кворвел  для Windows", "Внимание", ...).
void SetUpWorkstationApplication(QApplication& app);

}  // namespace qv
