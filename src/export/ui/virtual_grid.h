#pragma once
// VirtualGrid: a string grid that holds no strings. It asks its text source
// for the cells it is about to draw (the visible rows only), so a table of
// millions of rows opens and scrolls as fast as one of ten. Rows are of one
// height; an optional caption row at the top and an optional first column
// stay fixed while the rest scrolls; columns widen to fit their text as it is
// drawn.
#include <QAbstractScrollArea>
#include <functional>
#include <vector>

namespace qv {

class VirtualGrid : public QAbstractScrollArea {
  Q_OBJECT
 public:
  using TextSource = std::function<QString(int col, int row)>;
  static constexpr int kRowHeight = 24;      // pixels, the grid line included
  static constexpr int kDefaultWidth = 64;   // pixels of a column not yet widened

  explicit VirtualGrid(QWidget* parent = nullptr);

  void SetTextSource(TextSource source);
  // The grid's size and its fixed parts; widths return to the default, the
  // view to the top left.
  void SetShape(int rows, int cols, bool fixedRow, bool fixedCol);
  // On: every cell widens its column to fit; off: only the caption row and
  // the fixed column do.
  void SetGrowAll(bool on) { growAll_ = on; }
  // Horizontal alignment of a column's texts (centred unless set).
  void SetColumnAlignment(int col, Qt::Alignment a);

  int rowCount() const { return rows_; }
  int columnCount() const { return cols_; }
  bool hasFixedRow() const { return fixedRows_ > 0; }
  bool hasFixedColumn() const { return fixedCols_ > 0; }
  int columnWidth(int col) const;
  void setColumnWidth(int col, int width);
  // The first scrolling row shown.
  int topRow() const;
  void scrollToRow(int row);
  // Rows of the scrolling part that fit the window.
  int visibleRows() const;
  int currentColumn() const { return curCol_; }
  int currentRow() const { return curRow_; }
  void setCurrentCell(int col, int row);
  // The cell under a point of the viewport, or (-1, -1).
  QPoint cellAt(const QPoint& p) const;

  // What the last repaint drew: every cell with its text.
  struct DrawnCell {
    int col, row;
    QString text;
  };
  const std::vector<DrawnCell>& drawnCells() const { return drawn_; }

 Q_SIGNALS:
  void currentCellChanged(int col, int row);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  void UpdateScrollBars();
  int FixedWidth() const;
  int FixedHeight() const { return fixedRows_ * kRowHeight; }
  int ScrollingWidth() const;
  int ColumnX(int col) const;  // left edge in the viewport
  bool Grows(int col, int row) const;
  void EnsureVisible(int col, int row);

  TextSource source_;
  int rows_ = 0, cols_ = 0;
  int fixedRows_ = 0, fixedCols_ = 0;
  bool growAll_ = true;
  std::vector<int> widths_;
  std::vector<Qt::Alignment> align_;
  int curCol_ = -1, curRow_ = -1;
  std::vector<DrawnCell> drawn_;
};

}  // namespace qv
