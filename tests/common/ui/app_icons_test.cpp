// The programs' images: every tool bar image and both program icons draw at
// the sizes a tool bar and a window frame ask for, on ordinary and on
// high-resolution screens, and the build's icon files hold every size.
#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include "common/ui/app_icons.h"

namespace qv {
namespace {

// Share of the picture's pixels that are not transparent.
double Ink(const QImage& image) {
  int ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += qAlpha(image.pixel(x, y)) > 64;
  return static_cast<double>(ink) / (image.width() * image.height());
}

TEST(AppIconsGui, EveryImageDrawsAtEverySizeAndScale) {
  QStringList names = ToolIconNames();
  ASSERT_EQ(names.size(), 12) << "eight workstation buttons, four recorder images";
  std::vector<QIcon> icons;
  for (const QString& n : names) icons.push_back(ToolIcon(n.toLatin1().constData()));
  icons.push_back(ProgramIconOf(ProgramIcon::Workstation));
  icons.push_back(ProgramIconOf(ProgramIcon::Recorder));
  EXPECT_TRUE(ToolIcon("no_such_image").isNull());

  const int sizes[] = {16, 24, 32};
  // A sheet of every image at 16, 24 and 32 pixels, then the same at 200 %.
  QImage sheet(40 + 6 * 72, 8 + static_cast<int>(icons.size()) * 68, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (size_t i = 0; i < icons.size(); ++i) {
    const QString what = i < static_cast<size_t>(names.size()) ? names[static_cast<int>(i)] : QString("program %1").arg(i);
    ASSERT_FALSE(icons[i].isNull()) << what.toStdString();
    int column = 0;
    for (double scale : {1.0, 2.0})
      for (int size : sizes) {
        const QPixmap p = icons[i].pixmap(QSize(size, size), scale);
        EXPECT_EQ(p.size(), QSize(size, size) * scale) << what.toStdString() << " at " << size << " × " << scale;
        const double ink = Ink(p.toImage());
        EXPECT_GT(ink, 0.15) << what.toStdString() << " at " << size << ": too little to see";
        QImage pixels = p.toImage();
        pixels.setDevicePixelRatio(1);  // the sheet shows the device pixels
        painter.drawImage(40 + column++ * 72, 8 + static_cast<int>(i) * 68, pixels);
      }
  }
  painter.end();
  EXPECT_TRUE(sheet.save(QString::fromUtf8(QUORVEL_BINARY_DIR) + "/screenshot_tool_images.png"));
}

TEST(AppIconsGui, TheBuildDrewTheProgramIconFiles) {
  for (const char* program : {"quorvelw", "mervik"}) {
    const QString dir = QString::fromUtf8(QUORVEL_BINARY_DIR) + "/icons/";
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
      const QImage png(dir + QString("%1-%2.png").arg(program).arg(size));
      EXPECT_EQ(png.size(), QSize(size, size)) << program << " " << size;
    }
    // The Windows icon file: every size, each one readable.
    QImageReader ico(dir + program + ".ico", "ico");
    ASSERT_TRUE(ico.canRead()) << program << ": " << ico.errorString().toStdString();
    EXPECT_EQ(ico.imageCount(), 8) << program;
    QList<int> widths;
    for (int i = 0; i < ico.imageCount(); ++i) {
      ASSERT_TRUE(ico.jumpToImage(i));
      const QImage image = ico.read();
      EXPECT_FALSE(image.isNull()) << program << " image " << i;
      widths << image.width();
    }
    EXPECT_EQ(widths, (QList<int>{16, 22, 24, 32, 48, 64, 128, 256})) << program;
  }
}

}  // namespace
}  // namespace qv
