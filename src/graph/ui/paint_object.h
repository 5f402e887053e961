#pragma once
// TPaintObject: one element of the print layout on the screen. It shows its
// recorded picture stretched to its size; a click selects it, a drag moves
// it, a drag on one of its eight grips resizes it. While the mouse drags,
// only an inverted outline on the parent follows; the element moves or
// changes size once, when the button is released, and then tells its owner
// (OnMoving and OnSizing fire at the start, the end and a cancel of a drag;
// the owner acts when Moving() or Sizing() is false again).
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <array>
#include <memory>

#include "graph/graph_surface.h"
#include "graph/ui/layout_picture.h"

namespace qv {

// The parent's inverted outlines: drawing the same rectangle twice removes it.
class OutlineOverlay : public QWidget {
  Q_OBJECT
 public:
  explicit OutlineOverlay(QWidget* parent);
  // The overlay of a parent, made on first use.
  static OutlineOverlay* Of(QWidget* parent);
  void Toggle(const QRect& r);
  const std::vector<QRect>& Outlines() const { return outlines_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  std::vector<QRect> outlines_;
};

class TPaintObject : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kGripSize = 10;
  explicit TPaintObject(QWidget* parent);
  ~TPaintObject() override;

  bool Moving() const { return moving_; }
  bool Sizing() const { return sizing_; }
  bool Selected() const { return selected_; }
  void SetSelected(bool on);

  // The owner's data: the element's page (its tag), its page rectangle in
  // 0.1 mm and its picture.
  int tag = 0;
  GRect pageRect;
  void SetPicture(std::unique_ptr<LayoutPicture> picture);
  const LayoutPicture* Picture() const { return picture_.get(); }

  // The grip (0..7) whose centre is within 5 pixels of the point, when selected; else -1.
  virtual int SizeHitTest(int x, int y) const;
  virtual void PaintSel(bool on);
  // The sizing outline for the pointer at (x, y), or with `apply` the new bounds.
  virtual void PaintSize(int x, int y, bool apply, int downX, int downY);
  // The moving outline with its top-left corner at (left, top) of the parent.
  virtual void PaintMov(int left, int top);

  // Grip centres 0 top-left, clockwise to 7 left-middle.
  std::array<QPoint, 8> GripCentres() const;
  int Grip() const { return grip_; }

 Q_SIGNALS:
  void OnMoving(TPaintObject* sender);
  void OnSizing(TPaintObject* sender);
  void OnSelect(TPaintObject* sender);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QRect SizedRect(int x, int y, int downX, int downY) const;
  void RemoveOutline();

  bool moving_ = false, sizing_ = false, selected_ = false;
  QPoint down_{-1, -1}, last_;
  int grip_ = -1;
  std::array<QPoint, 8> gripCentres_{};
  std::unique_ptr<LayoutPicture> picture_;
  QImage played_;  // the picture played at the element's size
};

}  // namespace qv
