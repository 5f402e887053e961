#pragma once
// The programs' own images: the tool bar images of the workstation and of the
// recorder and the two program icons, drawn from the SVG files of icons/
// (built into the programs as resources) at every size a screen may ask for.
#include <QIcon>
#include <QStringList>

namespace qv {

// A tool bar image by its file name without ".svg" ("open", "read_data",
// "record", ...); a null icon for an unknown name.
QIcon ToolIcon(const char* name);
// Every tool bar image's name.
QStringList ToolIconNames();

enum class ProgramIcon { Workstation, Recorder };
QIcon ProgramIconOf(ProgramIcon program);
// The resource path of a program's SVG (":/icons/quorvelw.svg").
QString ProgramIconResource(ProgramIcon program);

}  // namespace qv
