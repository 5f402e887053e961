// icon_export: draws a program's SVG icon as the PNG files of the desktop's
// icon theme and as a Windows icon file, at build time.
//
//   icon_export SVG OUTDIR NAME   writes OUTDIR/NAME-<N>.png for every size N
//                                 and OUTDIR/NAME.ico with all of them
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

void PutU16(QByteArray& out, int v) {
  out.append(static_cast<char>(v & 0xFF));
  out.append(static_cast<char>((v >> 8) & 0xFF));
}
void PutU32(QByteArray& out, quint32 v) {
  PutU16(out, static_cast<int>(v & 0xFFFF));
  PutU16(out, static_cast<int>(v >> 16));
}

// An icon file whose images are PNG streams (read by Windows since Vista).
QByteArray IconFile(const std::vector<std::pair<int, QByteArray>>& images) {
  QByteArray out;
  PutU16(out, 0);  // reserved
  PutU16(out, 1);  // an icon
  PutU16(out, static_cast<int>(images.size()));
  quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
  for (const auto& [size, png] : images) {
    out.append(static_cast<char>(size >= 256 ? 0 : size));  // 0 stands for 256
    out.append(static_cast<char>(size >= 256 ? 0 : size));
    out.append('\0');  // no palette
    out.append('\0');
    PutU16(out, 1);   // planes
    PutU16(out, 32);  // bits per pixel
    PutU32(out, static_cast<quint32>(png.size()));
    PutU32(out, offset);
    offset += static_cast<quint32>(png.size());
  }
  for (const auto& image : images) out.append(image.second);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  // Drawing needs no screen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: icon_export SVG OUTDIR NAME\n");
    return 2;
  }
  QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
  if (!svg.isValid()) {
    std::fprintf(stderr, "icon_export: %s is not a readable SVG file\n", argv[1]);
    return 1;
  }
  const QDir dir(QString::fromLocal8Bit(argv[2]));
  if (!QDir().mkpath(dir.path())) {
    std::fprintf(stderr, "icon_export: cannot create %s\n", argv[2]);
    return 1;
  }
  const QString name = QString::fromLocal8Bit(argv[3]);
  std::vector<std::pair<int, QByteArray>> images;
  for (int size : kSizes) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    const QString file = dir.filePath(QStringLiteral("%1-%2.png").arg(name).arg(size));
    if (!image.save(&buffer, "PNG") || !image.save(file, "PNG")) {
      std::fprintf(stderr, "icon_export: cannot write %s\n", qPrintable(file));
      return 1;
    }
    images.emplace_back(size, png);
  }
  QFile ico(dir.filePath(name + ".ico"));
  if (!ico.open(QIODevice::WriteOnly) || ico.write(IconFile(images)) < 0 || !ico.flush()) {
    std::fprintf(stderr, "icon_export: cannot write %s\n", qPrintable(ico.fileName()));
    return 1;
  }
  return 0;
}
