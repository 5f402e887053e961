/*
 * Sends mouse events straight to a TPaintObject on a plain parent widget and checks selecting,
 * moving, resizing and cancelling. The helpers build events in the element's own coordinates, the
 * connected signals append the element's state to lists, and the overlay on the parent holds the
 * outline while a drag lasts. The element keeps its geometry until the left button is released, so
 * a drag is read from the outline before that and from the geometry after it.
 */
#include "graph/ui/paint_object.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace qv {
namespace {

// Mouse events straight to the element, with the buttons held.
void Send(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
  // Qt wants the local and the global position, and held describes the buttons after the event:
  // the pressed one is included in a press and absent from a release.
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
void Press(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton) { Send(w, QEvent::MouseButtonPress, at, b, b); }
void Drag(QWidget* w, QPoint at) { Send(w, QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton); }
void Release(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
  Send(w, QEvent::MouseButtonRelease, at, b, Qt::NoButton);
}
void Click(QWidget* w, QPoint at) {
  Press(w, at);
  Release(w, at);
}

class PaintObjectGui : public ::testing::Test {
 protected:
  void SetUp() override {
    parent.resize(600, 400);
    // The parent widget owns the element and deletes it, so the fixture keeps only a plain
    // pointer.
    element = new TPaintObject(&parent);
    element->setGeometry(100, 80, 200, 120);
    // The state is copied while the signal fires. The same signal marks both start and end, and
    // only the state tells them apart.
    QObject::connect(element, &TPaintObject::OnMoving, [this](TPaintObject* e) {
      moving.push_back(e->Moving());
    });
    QObject::connect(element, &TPaintObject::OnSizing, [this](TPaintObject* e) {
      sizing.push_back(e->Sizing());
    });
    QObject::connect(element, &TPaintObject::OnSelect, [this](TPaintObject* e) { selects.push_back(e->Selected()); });
    parent.show();
    QApplication::processEvents();
  }
  std::vector<QRect> Outlines() {
    // Looked up on each call, so a missing overlay simply counts as no outlines.
    auto* o = parent.findChild<OutlineOverlay*>();
    return o ? o->Outlines() : std::vector<QRect>{};
  }

  QWidget parent;
  TPaintObject* element = nullptr;
  std::vector<bool> moving, sizing, selects;  // Moving(), Sizing(), Selected() at each firing
};

TEST_F(PaintObjectGui, ClickSelectsSecondClickMovesRightClickUnselects) {
  EXPECT_FALSE(element->Selected());
  Click(element, {100, 60});
  EXPECT_TRUE(element->Selected());
  EXPECT_EQ(selects, (std::vector<bool>{true}));
  EXPECT_TRUE(moving.empty());

  // A press in the middle of the selected element starts a move: the
  // outline follows, the element stays until the release.
  Press(element, {100, 60});
  EXPECT_TRUE(element->Moving());
  EXPECT_EQ(Outlines(), (std::vector<QRect>{QRect(100, 80, 200, 120)}));
  Drag(element, {130, 50});
  Drag(element, {150, 40});
  // The pointer went from (100, 60) to (150, 40), a shift of (50, -20), which takes the corner
  // from (100, 80) to (150, 60).
  EXPECT_EQ(Outlines(), (std::vector<QRect>{QRect(150, 60, 200, 120)}));
  EXPECT_EQ(element->geometry(), QRect(100, 80, 200, 120));
  Release(element, {150, 40});
  EXPECT_FALSE(element->Moving());
  EXPECT_EQ(element->geometry(), QRect(150, 60, 200, 120));
  EXPECT_TRUE(Outlines().empty());
  EXPECT_EQ(moving, (std::vector<bool>{true, false}));  // the owner acts on the second

  Press(element, {10, 60}, Qt::RightButton);
  Release(element, {10, 60}, Qt::RightButton);
  EXPECT_FALSE(element->Selected());
  EXPECT_EQ(selects, (std::vector<bool>{true, false}));
}

TEST_F(PaintObjectGui, GripDragsMoveTheirEdges) {
  struct Case {
    // Grips 0, 2 and 4 are the top left, top right and bottom right corners, 5 is the bottom edge
    // and 7 the left. QRect includes its last pixel, so the starting right edge is 100 + 200 - 1 =
    // 299, and a drag by 20 gives 319.
    int grip;
    QPoint drag;
    QRect result;
  } cases[] = {
      {2, {20, -10}, QRect(QPoint(100, 70), QPoint(319, 199))},  // top up by 10, right out by 20
      {0, {-5, 7}, QRect(QPoint(95, 87), QPoint(299, 199))},
      {4, {30, 40}, QRect(QPoint(100, 80), QPoint(329, 239))},
      {5, {30, 40}, QRect(QPoint(100, 80), QPoint(299, 239))},    // the bottom only
      {7, {-50, 9}, QRect(QPoint(50, 80), QPoint(299, 199))},     // the left only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grip);
    element->setGeometry(100, 80, 200, 120);
    element->SetSelected(true);
    const QPoint at = element->GripCentres()[static_cast<size_t>(c.grip)];
    // A point 4 pixels off the centre in both directions still hits the grip.
    EXPECT_EQ(element->SizeHitTest(at.x() + 4, at.y() - 4), c.grip);
    sizing.clear();
    Press(element, at);
    EXPECT_TRUE(element->Sizing());
    EXPECT_EQ(element->Grip(), c.grip);
    Drag(element, at + c.drag / 2);
    Drag(element, at + c.drag);
    EXPECT_EQ(Outlines().size(), 1u);
    EXPECT_EQ(element->geometry(), QRect(100, 80, 200, 120));
    Release(element, at + c.drag);
    EXPECT_EQ(element->geometry(), c.result);
    EXPECT_TRUE(Outlines().empty());
    EXPECT_EQ(sizing, (std::vector<bool>{true, false}));
  }
  // Not selected: no grips.
  element->SetSelected(false);
  EXPECT_EQ(element->SizeHitTest(5, 5), -1);
}

TEST_F(PaintObjectGui, RightButtonCancelsADrag) {
  element->SetSelected(true);
  // The middle starts a move and grip 4 a resize, so both kinds of drag are cancelled.
  for (QPoint start : {QPoint(100, 60), element->GripCentres()[4]}) {
    moving.clear();
    sizing.clear();
    Press(element, start);
    Drag(element, start + QPoint(40, 30));
    Press(element, start + QPoint(40, 30), Qt::RightButton);
    Release(element, start + QPoint(40, 30), Qt::RightButton);
    EXPECT_FALSE(element->Moving());
    EXPECT_FALSE(element->Sizing());
    EXPECT_TRUE(Outlines().empty());
    // The left button is still to come up after the cancel, and its release must not apply the
    // abandoned drag.
    Release(element, start + QPoint(40, 30));
    EXPECT_EQ(element->geometry(), QRect(100, 80, 200, 120));
    EXPECT_EQ(moving.back(), false);
    EXPECT_EQ(sizing.back(), false);
  }
}

TEST_F(PaintObjectGui, AClickThatMovesTwoPixelsDoesNotSelect) {
  // The slip counts per axis: two pixels along either one spoil the click, while one pixel along
  // both, as in the last click below, still selects.
  for (QPoint slip : {QPoint(2, 0), QPoint(0, -2), QPoint(3, 3)}) {
    Press(element, {50, 50});
    Release(element, QPoint(50, 50) + slip);
    EXPECT_FALSE(element->Selected());
  }
  Press(element, {50, 50});
  Release(element, {51, 49});
  EXPECT_TRUE(element->Selected());
}

}  // namespace
}  // namespace qv
