#pragma once
// TPrintPreviewForm ("Настройка формы печати"): the page layout of the
// printed report. The user adds the well information, the instrument's
// characteristics and state and the graph (the visible fragment, or the
// whole record one visible window per page), sees the pages at true size,
// by width or whole, moves and resizes the elements with the mouse, and
// prints. Every element is a picture recorded once for the printer and
// played both here and on paper.
#include <QDialog>
#include <QPointer>
#include <QPrinter>
#include <memory>
#include <string>
#include <vector>

#include "graph/print_layout.h"
#include "graph/rtf_reader.h"
#include "instrument/panel_texts.h"

class QAction;
class QMenu;
class QMenuBar;
class QScrollArea;
class QTextEdit;

namespace qv {

class Notifier;
class TPaintObject;
class LayoutPage;
class ProgressBarPanel;

// What the layout window takes from the graph window.
struct PrintInput {
  std::string title;  // the data file; its well document has the extension "rtf"
  TimeWindow full;    // the whole record, ms
  bool vertical = false;
  std::vector<PrintTrack> tracks;  // the three tracks in order; a null plot is a closed track
  const CXQVLparams* settings = nullptr;
  PanelPrint panel;  // the instrument panel's texts
};

// The printer dialogs (tests answer them).
class PrintDialogs {
 public:
  virtual ~PrintDialogs() = default;
  // The page setup dialog for the printer; margins in and out in 0.01 mm.
  virtual bool PageSetup(QPrinter& printer, PageMargins& margins, QWidget* parent);
  virtual bool ChoosePrinter(QPrinter& printer, QWidget* parent);
};

class TPrintPreviewForm : public QDialog {
  Q_OBJECT
 public:
  explicit TPrintPreviewForm(PrintInput input, QWidget* parent = nullptr);
  ~TPrintPreviewForm() override;

  void SetNotifier(Notifier* notifier) { notifier_ = notifier; }
  void SetDialogs(PrintDialogs* dialogs) { dialogs_ = dialogs; }
  // The screen's physical resolution (the true size of "1:1").
  void SetScreenDpi(double x, double y);
  // Replaces the printer (before the window is shown: taken instead of the default one).
  void SetPrinter(std::unique_ptr<QPrinter> printer);

  QPrinter& Printer() { return *printer_; }
  const PageMargins& Margins() const { return margins_; }
  PageSize Page() const { return page_; }
  int PageCount() const { return pageCount_; }
  int CurrentPage() const { return currentPage_; }
  ZoomMode Zoom() const { return zoom_; }
  // The page view in pixels of the scroll box's contents.
  GRect View() const { return view_; }
  std::vector<TPaintObject*> Elements() const;
  TPaintObject* Element(const QString& name) const;
  // Plays every element of page n (1-based) into a painter whose unit is one
  // printer pixel at the page's top-left corner.
  void PaintPage(QPainter& painter, int page) const;
  // The bar at the foot of the window while pages are printed or the whole
  // record's graph pages are made.
  ProgressBarPanel* progressPanel() const { return progress_; }

 public Q_SLOTS:
  void ShowPage(int n);
  void PrintAll();
  void PageSetupAction();
  void PrinterSetupAction();
  void LongPageAction();
  void SetZoom(ZoomMode mode);
  void ApplyZoom();

 protected:
  void showEvent(QShowEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  friend class LayoutPage;
  void BuildMenu();
  QAction* Item(QMenu* menu, const char* name, const char* caption, const QKeySequence& key = {});
  void Prepare();
  void TakePrinterMargins();
  void ReadPageGeometry();
  void ElementItem(QAction* item, bool checked);
  void AddElement(QAction* item);
  void RemoveElement(QAction* item);
  TPaintObject* MakeElement(const QString& name, int page, const GRect& frame);
  void Record(TPaintObject& element);
  void Place(TPaintObject& element);
  void PlaceAll();
  void ElementMoving(TPaintObject* element);
  void ElementSizing(TPaintObject* element);
  void Navigate(int n);
  void Caption();
  void Beep();
  double PrinterDpi() const;
  void FormatItem(QAction* item, bool checked);
  // `done` of `total` steps of the work under way; total 0 ends it.
  void WorkProgress(int done, int total);

  PrintInput input_;
  GraphPrint graph_;
  std::unique_ptr<QPrinter> printer_;
  PageMargins margins_;
  PageSize page_;
  int pageCount_ = 1;
  int currentPage_ = 2;
  ZoomMode zoom_ = ZoomMode::All;
  GRect view_;
  double screenDpiX_ = 0, screenDpiY_ = 0;
  bool prepared_ = false;
  RtfDocument wellDocument_;
  Notifier* notifier_ = nullptr;
  PrintDialogs defaultDialogs_;
  PrintDialogs* dialogs_ = &defaultDialogs_;

  QMenuBar* menu_ = nullptr;
  QScrollArea* PageScrollBox_ = nullptr;
  QWidget* host_ = nullptr;  // the scroll box's contents
  LayoutPage* Page_ = nullptr;
  QTextEdit* REd_ = nullptr;
  ProgressBarPanel* progress_ = nullptr;
  QAction *InfoMi_ = nullptr, *PribcMi_ = nullptr, *PribsMi_ = nullptr, *GraphMi_ = nullptr;
  QAction *FGrFragmentMi_ = nullptr, *FGrAllMi_ = nullptr, *FGrOnFirstPageMi_ = nullptr;
  QAction *FGrLegendMi_ = nullptr, *FGrScaleMi_ = nullptr, *LongPageMi_ = nullptr;
  QAction *OneOneMi_ = nullptr, *WidthMi_ = nullptr, *AllMi_ = nullptr;
};

}  // namespace qv
