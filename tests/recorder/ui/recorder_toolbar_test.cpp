// The recorder's tool bar: images with their captions under them, at rest
// and in the recording look, as pictures in the build folder.
#include <gtest/gtest.h>

#include <QToolBar>
#include <QToolButton>

#include "window_rig.h"

namespace qv {
namespace {

using test::Q;
using test::WindowRig;

TEST(RecorderToolBarGui, ImagesWithCaptionsAtRestAndWhileRecording) {
  WindowRig rig;
  rig.form->resize(500, 290);
  rig.Connect();
  auto* bar = rig.Find<QToolBar>("ToolBar1");
  auto* write = rig.Find<QToolButton>("WriteTbtn");
  const QImage atRest = write->icon().pixmap(bar->iconSize()).toImage();
  test::Screenshot(bar, "mervik_toolbar");
  test::Screenshot(rig.form.get(), "mervik_window");

  rig.Record("well.log");
  rig.RunMs(3000);
  ASSERT_EQ(write->text(), Q("  Стоп  "));
  EXPECT_TRUE(rig.Find<QToolButton>("NextFileTb")->isEnabled());
  EXPECT_NE(write->icon().pixmap(bar->iconSize()).toImage(), atRest) << "the recording look has its own image";
  test::Screenshot(bar, "mervik_toolbar_recording");
  // Every button is wide enough for its caption and its image.
  for (const char* name : {"WriteTbtn", "NextFileTb", "CatchTbtn"}) {
    auto* b = rig.Find<QToolButton>(name);
    EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text().trimmed())) << b->objectName().toStdString();
    EXPECT_GE(b->height(), bar->iconSize().height() + b->fontMetrics().height()) << b->objectName().toStdString();
  }
  write->click();  // stop
}

}  // namespace
}  // namespace qv
