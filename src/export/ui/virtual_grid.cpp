/*
 * Draws a grid by asking a callback for cell texts at paint time, keeping only column widths,
 * alignments, the current cell and the cells last drawn. The vertical bar counts rows and the
 * horizontal one pixels, and both cover only the part beyond the fixed row and column. Positions
 * are worked out from the bar values and the widths, so a change of shape or width refreshes the
 * scroll ranges too. Arrow keys, paging and mouse clicks all end in setCurrentCell, which clamps,
 * scrolls and signals.
 */
#include "export/ui/virtual_grid.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace qv {

VirtualGrid::VirtualGrid(QWidget* parent) : QAbstractScrollArea(parent) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  verticalScrollBar()->setSingleStep(1);
}

void VirtualGrid::SetTextSource(TextSource source) {
  source_ = std::move(source);
  viewport()->update();
}

void VirtualGrid::SetShape(int rows, int cols, bool fixedRow, bool fixedCol) {
  rows_ = std::max(rows, 0);
  cols_ = std::max(cols, 0);
  // An empty grid gets no fixed parts, so loops over the fixed columns never index past widths_.
  fixedRows_ = fixedRow && rows_ > 0 ? 1 : 0;
  fixedCols_ = fixedCol && cols_ > 0 ? 1 : 0;
  widths_.assign(static_cast<size_t>(cols_), kDefaultWidth);
  // Unlike the widths above, alignments set earlier survive a new shape; only added columns start
  // centred.
  align_.resize(static_cast<size_t>(cols_), Qt::AlignHCenter);
  // -1 means no current cell, which happens when nothing lies beyond the fixed part. The signal is
  // not emitted for this reset.
  curCol_ = cols_ > fixedCols_ ? fixedCols_ : -1;
  curRow_ = rows_ > fixedRows_ ? fixedRows_ : -1;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
}

void VirtualGrid::SetColumnAlignment(int col, Qt::Alignment a) {
  if (col < 0) return;
  // An alignment may be set before the shape is known; the list grows to hold it and any gap is
  // centred.
  if (static_cast<size_t>(col) >= align_.size()) align_.resize(static_cast<size_t>(col) + 1, Qt::AlignHCenter);
  align_[static_cast<size_t>(col)] = a;
}

int VirtualGrid::columnWidth(int col) const {
  return col >= 0 && col < cols_ ? widths_[static_cast<size_t>(col)] : 0;
}

// A width set here can still be widened by the next paint if a growing cell needs more room.
void VirtualGrid::setColumnWidth(int col, int width) {
  if (col < 0 || col >= cols_) return;
  widths_[static_cast<size_t>(col)] = std::max(width, 1);
  UpdateScrollBars();
  viewport()->update();
}

int VirtualGrid::topRow() const { return fixedRows_ + verticalScrollBar()->value(); }

void VirtualGrid::scrollToRow(int row) { verticalScrollBar()->setValue(row - fixedRows_); }

// Counts whole rows only: a viewport 250 pixels high with a caption row gives (250 - 24) / 24 = 9,
// and the partly shown tenth is left out.
int VirtualGrid::visibleRows() const {
  return std::max(0, (viewport()->height() - FixedHeight()) / kRowHeight);
}

int VirtualGrid::FixedWidth() const {
  int w = 0;
  for (int c = 0; c < fixedCols_; ++c) w += widths_[static_cast<size_t>(c)];
  return w;
}

int VirtualGrid::ScrollingWidth() const {
  int w = 0;
  for (int c = fixedCols_; c < cols_; ++c) w += widths_[static_cast<size_t>(c)];
  return w;
}

int VirtualGrid::ColumnX(int col) const {
  int x = 0;
  for (int c = 0; c < col && c < cols_; ++c) x += widths_[static_cast<size_t>(c)];
  // Only scrolling columns move with the bar, so their left edge can lie under the fixed column or
  // be negative.
  return col >= fixedCols_ ? x - horizontalScrollBar()->value() : x;
}

void VirtualGrid::UpdateScrollBars() {
  const int scrollRows = rows_ - fixedRows_;
  const int shown = visibleRows();
  QScrollBar* v = verticalScrollBar();
  // The last position shows a full last page: 100 rows with one fixed and 9 shown give 99 - 9 =
  // 90, so the top row is 91 and the last is 99. Counting at least one row as shown stops the
  // range from running past the last row in a very low window.
  v->setRange(0, std::max(0, scrollRows - std::max(shown, 1)));
  v->setPageStep(std::max(shown, 1));
  QScrollBar* h = horizontalScrollBar();
  const int room = std::max(0, viewport()->width() - FixedWidth());
  h->setRange(0, std::max(0, ScrollingWidth() - room));
  h->setPageStep(std::max(room, 1));
  h->setSingleStep(kDefaultWidth / 4);
}

bool VirtualGrid::Grows(int col, int row) const {
  return growAll_ || row < fixedRows_ || col < fixedCols_;
}

void VirtualGrid::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  UpdateScrollBars();
}

// Everything is repainted instead of shifting the pixels, because the fixed row and column must
// stay in place.
void VirtualGrid::scrollContentsBy(int, int) { viewport()->update(); }

void VirtualGrid::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QFontMetrics fm = p.fontMetrics();
  const int vw = viewport()->width(), vh = viewport()->height();

  // The rows on screen: the fixed one, then the scrolling rows from the top.
  std::vector<int> rows;
  for (int r = 0; r < fixedRows_; ++r) rows.push_back(r);
  const int top = topRow();
  // Unlike visibleRows, this takes in a last row that is only partly on screen.
  for (int r = top, y = FixedHeight(); r < rows_ && y < vh; ++r, y += kRowHeight) rows.push_back(r);

  // The texts of the rows on screen, every column (a few hundred cells);
  // a text wider than its column widens it before anything is drawn.
  drawn_.clear();
  bool widened = false;
  for (int c = 0; c < cols_; ++c) {
    for (int r : rows) {
      QString text = source_ ? source_(c, r) : QString();
      if (Grows(c, r)) {
        const int tw = fm.horizontalAdvance(text);
        // The 4 pixels are the text margins used when drawing. A text of 61 pixels in a 64-pixel
        // column exceeds 60, so the column becomes 67 wide. Painting never narrows a column.
        if (tw > widths_[static_cast<size_t>(c)] - 4) {
          widths_[static_cast<size_t>(c)] = tw + 6;
          widened = true;
        }
      }
      drawn_.push_back({c, r, std::move(text)});
    }
  }
  if (widened) UpdateScrollBars();
  // Only what lies on screen is drawn (and reported).
  const int fixedW = FixedWidth();
  // Runs after the widening, since the final widths decide what is on screen. Scrolling columns go
  // when they start past the right edge or end behind the fixed column; fixed columns stay.
  std::erase_if(drawn_, [&](const DrawnCell& d) {
    const int x = ColumnX(d.col);
    return d.col >= fixedCols_ && (x >= vw || x + widths_[static_cast<size_t>(d.col)] <= fixedW);
  });

  const QPalette& pal = palette();
  const QColor line = pal.color(QPalette::Mid);
  auto rowY = [&](int r) { return r < fixedRows_ ? r * kRowHeight : FixedHeight() + (r - top) * kRowHeight; };
  // Scrolling cells first, clipped to their part; the fixed ones over them.
  for (int pass = 0; pass < 2; ++pass) {
    for (const DrawnCell& d : drawn_) {
      const bool fixed = d.row < fixedRows_ || d.col < fixedCols_;
      if (fixed != (pass == 1)) continue;
      const QRect cell(ColumnX(d.col), rowY(d.row), widths_[static_cast<size_t>(d.col)], kRowHeight);
      p.save();
      // Caption cells are cut off at the fixed column and first-column cells at the caption row,
      // so a half-scrolled caption cannot paint over the corner cell, which needs no clip here.
      if (!fixed) p.setClipRect(QRect(fixedW, FixedHeight(), vw - fixedW, vh - FixedHeight()));
      else if (d.col >= fixedCols_) p.setClipRect(QRect(fixedW, 0, vw - fixedW, FixedHeight()));
      else if (d.row >= fixedRows_) p.setClipRect(QRect(0, FixedHeight(), fixedW, vh - FixedHeight()));
      const QRect inner = cell.adjusted(0, 0, -1, -1);
      QColor textColor = pal.color(QPalette::Text);
      if (fixed) {
        p.fillRect(inner, pal.color(QPalette::Button));
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(inner.topLeft(), inner.topRight());
        p.drawLine(inner.topLeft(), inner.bottomLeft());
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(inner.bottomLeft(), inner.bottomRight());
        p.drawLine(inner.topRight(), inner.bottomRight());
        textColor = pal.color(QPalette::ButtonText);
      } else if (d.col == curCol_ && d.row == curRow_) {
        p.fillRect(inner, pal.color(hasFocus() ? QPalette::Highlight : QPalette::AlternateBase));
        if (hasFocus()) textColor = pal.color(QPalette::HighlightedText);
      }
      p.setPen(line);
      p.drawLine(cell.right(), cell.top(), cell.right(), cell.bottom());
      p.drawLine(cell.left(), cell.bottom(), cell.right(), cell.bottom());
      p.setPen(textColor);
      const Qt::Alignment h = static_cast<size_t>(d.col) < align_.size() ? align_[static_cast<size_t>(d.col)] : Qt::AlignHCenter;
      // Intersecting keeps the clip of the cell's part set above; replacing it would let the text
      // of a half-scrolled cell run over the fixed parts.
      p.setClipRect(inner, Qt::IntersectClip);
      p.drawText(inner.adjusted(2, 0, -2, 0), static_cast<int>(h | Qt::AlignVCenter | Qt::TextSingleLine), d.text);
      p.restore();
    }
  }
}

QPoint VirtualGrid::cellAt(const QPoint& pt) const {
  int row = -1;
  if (pt.y() >= 0 && pt.y() < FixedHeight()) {
    row = pt.y() / kRowHeight;
  } else if (pt.y() >= FixedHeight()) {
    row = topRow() + (pt.y() - FixedHeight()) / kRowHeight;
  }
  if (row < 0 || row >= rows_) return {-1, -1};
  const int fixedW = FixedWidth();
  for (int c = 0; c < cols_; ++c) {
    // Scrolling columns can reach under the fixed one, so a point over the fixed column must not
    // be matched against them.
    if (c >= fixedCols_ && pt.x() < fixedW) break;
    const int x = ColumnX(c);
    if (pt.x() >= x && pt.x() < x + widths_[static_cast<size_t>(c)]) return {c, row};
  }
  return {-1, -1};
}

void VirtualGrid::setCurrentCell(int col, int row) {
  if (cols_ <= fixedCols_ || rows_ <= fixedRows_) return;
  col = std::clamp(col, fixedCols_, cols_ - 1);
  row = std::clamp(row, fixedRows_, rows_ - 1);
  // Choosing the same cell again neither scrolls nor signals.
  if (col == curCol_ && row == curRow_) return;
  // The new cell is stored before the signal, so a receiver that asks for the current cell already
  // gets the new one.
  curCol_ = col;
  curRow_ = row;
  EnsureVisible(col, row);
  viewport()->update();
  Q_EMIT currentCellChanged(col, row);
}

void VirtualGrid::EnsureVisible(int col, int row) {
  // Scrolls by the least amount needed: with one fixed row, 9 rows shown and top row 1, going to
  // row 10 sets the bar to 10 - 1 - 9 + 1 = 1, which shows rows 2 to 10.
  const int shown = std::max(visibleRows(), 1);
  QScrollBar* v = verticalScrollBar();
  if (row < topRow()) v->setValue(row - fixedRows_);
  else if (row >= topRow() + shown) v->setValue(row - fixedRows_ - shown + 1);
  QScrollBar* h = horizontalScrollBar();
  int left = 0;  // of the column within the scrolling part
  for (int c = fixedCols_; c < col; ++c) left += widths_[static_cast<size_t>(c)];
  const int room = std::max(0, viewport()->width() - FixedWidth());
  const int w = widths_[static_cast<size_t>(col)];
  // A column cut off on the right is moved in until its right edge shows; one wider than the room
  // is placed by its left edge instead.
  if (left < h->value()) h->setValue(left);
  else if (left + w > h->value() + room) h->setValue(std::min(left, left + w - room));
}

void VirtualGrid::keyPressEvent(QKeyEvent* e) {
  // The moves below may leave the grid or land on a fixed cell; setCurrentCell clamps them, so
  // Ctrl+Home with row 0 ends on the first scrolling row.
  int col = curCol_, row = curRow_;
  const int page = std::max(visibleRows(), 1);
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  switch (e->key()) {
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    case Qt::Key_Left: --col; break;
    case Qt::Key_Right: ++col; break;
    case Qt::Key_PageUp: row -= page; break;
    case Qt::Key_PageDown: row += page; break;
    case Qt::Key_Home:
      if (ctrl) row = 0;
      col = 0;
      break;
    case Qt::Key_End:
      if (ctrl) row = rows_ - 1;
      col = cols_ - 1;
      break;
    default:
      QAbstractScrollArea::keyPressEvent(e);
      return;
  }
  setCurrentCell(col, row);
  e->accept();
}

void VirtualGrid::mousePressEvent(QMouseEvent* e) {
  const QPoint cell = cellAt(e->position().toPoint());
  // A miss comes back as (-1, -1) and fails this test just as a fixed cell does, because the fixed
  // counts are never negative.
  if (cell.x() >= fixedCols_ && cell.y() >= fixedRows_) setCurrentCell(cell.x(), cell.y());
  QAbstractScrollArea::mousePressEvent(e);
}

}  // namespace qv
