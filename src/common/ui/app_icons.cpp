#include "common/ui/app_icons.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace qv {

namespace {

const char* const kToolImages[] = {
    // the workstation's tool bar
    "open", "exit", "read_state", "read_data", "setup_instrument", "graph_vertical", "graph_horizontal", "table",
    // the recorder's
    "record", "stop", "next_file", "catch_depth",
};

// Drawn once at each size a tool bar or a window frame may ask for, up to
// twice the pixels of a high-resolution screen; QIcon takes the size that
// fits the logical size times the screen's pixel ratio.
QIcon Drawn(const QString& resource, std::initializer_list<int> sizes) {
  QSvgRenderer svg(resource);
  QIcon icon;
  if (!svg.isValid()) return icon;
  for (int size : sizes) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QIcon ToolIcon(const char* name) {
  const QString resource = QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(name));
  if (!ToolIconNames().contains(QString::fromLatin1(name)) || !QFile::exists(resource)) return {};
  return Drawn(resource, {16, 20, 24, 32, 40, 48, 64, 96});
}

QStringList ToolIconNames() {
  QStringList names;
  for (const char* n : kToolImages) names << QString::fromLatin1(n);
  return names;
}

QString ProgramIconResource(ProgramIcon program) {
  return program == ProgramIcon::Workstation ? QStringLiteral(":/icons/quorvelw.svg")
                                             : QStringLiteral(":/icons/mervik.svg");
}

QIcon ProgramIconOf(ProgramIcon program) {
  return Drawn(ProgramIconResource(program), {16, 22, 24, 32, 48, 64, 128, 256});
}

}  // namespace qv
