/*
 * Lets the user arrange a print on a page view and then prints it. The first showing prepares the
 * printer, the margins and the well document; after that the menu adds elements, each recorded
 * once at the printer's resolution and kept as a child widget of the page host. An element's page
 * rectangle in 0.1 mm is what counts: the screen geometry is derived from it at each zoom, a
 * finished drag is converted back into it, and printing places the recorded picture by it. Page
 * geometry has to be read before zooming, and zooming sets the view by which elements are placed.
 */
#include "graph/ui/print_preview_form.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>
#include <cmath>

#include "common/last_error.h"
#include "common/ui/help_window.h"
#include "common/ui/progress_bar_panel.h"
#include "common/ui/qt_services.h"
#include "data/data_set.h"
#include "graph/ui/layout_picture.h"
#include "graph/ui/paint_object.h"
#include "graph/ui/qt_graph_surface.h"
#include "graph/ui/well_document.h"

namespace qv {

namespace {

const char* const kCaption = "Настройка формы печати";
constexpr int kHelpTopic = 4;
constexpr int32_t kHairline = 2;  // the thinnest line on paper: 0.2 mm

QString Q(const char* s) { return QString::fromUtf8(s); }

// A rectangle of 0.01 mm in pixels of a device.
QSize FramePixels(const GRect& frame, double dpi) {
  // 2540 units make an inch: a width of 19000 (190 mm) at 600 dpi gives 4488 pixels. At least one
  // pixel remains, because an empty frame would not be played.
  return QSize(std::max(1, static_cast<int>(std::lround((frame.right - frame.left) * dpi / 2540.0))),
               std::max(1, static_cast<int>(std::lround((frame.bottom - frame.top) * dpi / 2540.0))));
}

}  // namespace

// The page view "Page": the white page with its frame and the dotted margins.
class LayoutPage : public QWidget {
 public:
  LayoutPage(TPrintPreviewForm* form, QWidget* parent) : QWidget(parent), form_(form) {
    setObjectName("Page");
    resize(200, 100);
  }
  GRect marginFrame;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QPen dotted(Qt::black, 0, Qt::DotLine);
    p.setPen(dotted);
    // The right and bottom of marginFrame are exclusive while QRect's corner point is inclusive,
    // hence the - 1.
    p.drawRect(QRect(QPoint(marginFrame.left, marginFrame.top), QPoint(marginFrame.right - 1, marginFrame.bottom - 1)));
  }

 private:
  TPrintPreviewForm* form_;
};

// Margins go in and come out in 0.01 mm, so 1270 is shown as 12.7 mm. After a cancel the caller's
// margins are untouched.
bool PrintDialogs::PageSetup(QPrinter& printer, PageMargins& margins, QWidget* parent) {
  printer.setPageMargins(QMarginsF(margins.left / 100.0, margins.top / 100.0, margins.right / 100.0,
                                   margins.bottom / 100.0),
                         QPageLayout::Millimeter);
  QPageSetupDialog dialog(&printer, parent);
  if (dialog.exec() != QDialog::Accepted) return false;
  const QMarginsF m = printer.pageLayout().margins(QPageLayout::Millimeter);
  margins = {static_cast<int32_t>(std::lround(m.left() * 100)), static_cast<int32_t>(std::lround(m.top() * 100)),
             static_cast<int32_t>(std::lround(m.right() * 100)), static_cast<int32_t>(std::lround(m.bottom() * 100))};
  return true;
}

bool PrintDialogs::ChoosePrinter(QPrinter& printer, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  return dialog.exec() == QDialog::Accepted;
}

TPrintPreviewForm::TPrintPreviewForm(PrintInput input, QWidget* parent)
    : QDialog(parent), input_(std::move(input)) {
  setObjectName("PrintPreviewForm");
  setWindowTitle(Q(kCaption));
  setSizeGripEnabled(true);
  resize(900, 700);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  menu_ = new QMenuBar(this);
  layout->setMenuBar(menu_);
  PageScrollBox_ = new QScrollArea(this);
  PageScrollBox_->setObjectName("PageScrollBox");
  PageScrollBox_->setWidgetResizable(false);
  PageScrollBox_->setBackgroundRole(QPalette::Dark);
  host_ = new QWidget;
  host_->setObjectName("PageHost");
  PageScrollBox_->setWidget(host_);
  layout->addWidget(PageScrollBox_);
  progress_ = new ProgressBarPanel(this);
  layout->addWidget(progress_, 0, Qt::AlignRight);
  // Made before any element, so that as the oldest child of host_ it lies beneath all of them.
  Page_ = new LayoutPage(this, host_);
  REd_ = new QTextEdit(this);
  REd_->setObjectName("REd");
  REd_->setReadOnly(true);
  REd_->hide();

  // Only the part of the graph's description that comes from the input is set here; the span and
  // the format options are filled in when the graph is added.
  graph_.vertical = input_.vertical;
  graph_.full = input_.full;
  graph_.tracks = input_.tracks;
  graph_.settings = input_.settings;
  BuildMenu();
}

TPrintPreviewForm::~TPrintPreviewForm() = default;

// Takes the place of the screen's own resolution; if either value is zero or negative, ApplyZoom
// asks the screen instead.
void TPrintPreviewForm::SetScreenDpi(double x, double y) {
  screenDpiX_ = x;
  screenDpiY_ = y;
  if (prepared_) ApplyZoom();
}

void TPrintPreviewForm::SetPrinter(std::unique_ptr<QPrinter> printer) {
  printer_ = std::move(printer);
  // Before the first showing the printer is only stored, and Prepare reads its margins and page
  // size.
  if (prepared_ && printer_) {
    TakePrinterMargins();
    ApplyZoom();
  }
}

// The object name matters beyond lookup: AddElement and RemoveElement build the element names from
// it, and Record chooses what to draw by them. Renaming an element's item means changing the names
// in Record as well.
QAction* TPrintPreviewForm::Item(QMenu* menu, const char* name, const char* caption, const QKeySequence& key) {
  auto* a = new QAction(Q(caption), this);
  a->setObjectName(name);
  if (!key.isEmpty()) a->setShortcut(key);
  menu->addAction(a);
  return a;
}

void TPrintPreviewForm::BuildMenu() {
  QMenu* file = menu_->addMenu(Q("&Файл"));
  file->setObjectName("FileMi");
  connect(Item(file, "PrintMi", "Распечатать", QKeySequence("Ctrl+P")), &QAction::triggered, this,
          &TPrintPreviewForm::PrintAll);
  connect(Item(file, "PageSetupMi", "Параметры страницы..."), &QAction::triggered, this,
          &TPrintPreviewForm::PageSetupAction);
  connect(Item(file, "PrSetupMi", "Настройка принтера..."), &QAction::triggered, this,
          &TPrintPreviewForm::PrinterSetupAction);
  QMenu* props = file->addMenu(Q("Свойства"));
  props->setObjectName("N10");
  props->menuAction()->setObjectName("N10");
  props->menuAction()->setVisible(false);
  LongPageMi_ = Item(props, "LongPageMi", "Печатать как одну страницу");
  LongPageMi_->setCheckable(true);
  connect(LongPageMi_, &QAction::triggered, this, &TPrintPreviewForm::LongPageAction);
  file->addSeparator();
  connect(Item(file, "CloseMi", "Закрыть"), &QAction::triggered, this, &QDialog::close);

  QMenu* add = menu_->addMenu(Q("&Элементы"));
  add->setObjectName("ElementsMi");
  for (const char* name : {"AddTextMi", "PageNumberMi"}) {
    QAction* a = Item(add, name, name[0] == 'A' ? "Добавить текстовую метку" : "Номер станицы");
    a->setVisible(false);
    a->setEnabled(false);
  }
  InfoMi_ = Item(add, "InfoMi", "Информация о скважине");
  PribcMi_ = Item(add, "PribcMi", "Характеристики прибора");
  PribsMi_ = Item(add, "PribsMi", "Состояние прибора");
  GraphMi_ = Item(add, "GraphMi", "График");
  for (QAction* a : {InfoMi_, PribcMi_, PribsMi_, GraphMi_}) {
    a->setCheckable(true);
    // The signal is triggered, not toggled, so only the user's choice adds or removes an element,
    // and a setChecked in code does not.
    connect(a, &QAction::triggered, this, [this, a](bool on) { ElementItem(a, on); });
  }

  QMenu* format = menu_->addMenu(Q("Формат &графика"));
  format->setObjectName("GraphFormatMi");
  FGrFragmentMi_ = Item(format, "FGrFragmentMi", "Только фрагмент");
  FGrAllMi_ = Item(format, "FGrAllMi", "Весь постранично фрагментами");
  format->addSeparator();
  FGrOnFirstPageMi_ = Item(format, "FGrOnFirstPageMi", "На первой странице");
  FGrLegendMi_ = Item(format, "FGrLegendMi", "Легенда на каждом листе");
  FGrScaleMi_ = Item(format, "FGrScaleMi", "Шкала между дорожками");
  for (QAction* a : {FGrFragmentMi_, FGrAllMi_, FGrOnFirstPageMi_, FGrLegendMi_, FGrScaleMi_}) {
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, a](bool on) { FormatItem(a, on); });
  }
  // The initial state: the fragment, with legend and scale. Setting it does not emit triggered, so
  // FormatItem does not run.
  FGrFragmentMi_->setChecked(true);
  FGrLegendMi_->setChecked(true);
  FGrScaleMi_->setChecked(true);

  QMenu* zoom = menu_->addMenu(Q("&Масштаб"));
  zoom->setObjectName("ZoomMi");
  auto* zoomGroup = new QActionGroup(this);
  OneOneMi_ = Item(zoom, "OneOneMi", "1:1", QKeySequence("Alt+1"));
  WidthMi_ = Item(zoom, "WidthMi", "По ширине", QKeySequence("Alt+W"));
  AllMi_ = Item(zoom, "AllMi", "Всё", QKeySequence("Alt+A"));
  const std::pair<QAction*, ZoomMode> zooms[] = {
      {OneOneMi_, ZoomMode::OneOne}, {WidthMi_, ZoomMode::Width}, {AllMi_, ZoomMode::All}};
  for (const auto& [a, mode] : zooms) {
    a->setCheckable(true);
    zoomGroup->addAction(a);
    // The mode is copied into the lambda under a new name because a structured binding cannot be
    // captured directly in C++17.
    connect(a, &QAction::triggered, this, [this, m = mode] { SetZoom(m); });
  }
  AllMi_->setChecked(true);

  QMenu* pages = menu_->addMenu(Q("&Страницы"));
  pages->setObjectName("PagesMi");
  connect(Item(pages, "FirstPageMi", "1-я страница", QKeySequence("Ctrl+1")), &QAction::triggered, this,
          [this] { Navigate(1); });
  connect(Item(pages, "SecondPageMi", "2-я страница", QKeySequence("Ctrl+2")), &QAction::triggered, this, [this] {
    if (pageCount_ == 1) Beep();
    else Navigate(2);
  });
  connect(Item(pages, "LastPageMi", "Последняя страница", QKeySequence("Ctrl+L")), &QAction::triggered, this,
          [this] { Navigate(pageCount_); });
  // On page 1 this asks for page 1 again, which Navigate answers with a beep; the next item does
  // the same on the last page.
  connect(Item(pages, "PrevPageMi", "Предыдушая страница", QKeySequence(Qt::Key_PageUp)), &QAction::triggered,
          this, [this] { Navigate(std::max(1, currentPage_ - 1)); });
  connect(Item(pages, "NextPageMi", "Следующая страница", QKeySequence(Qt::Key_PageDown)), &QAction::triggered,
          this, [this] { Navigate(std::min(pageCount_, currentPage_ + 1)); });

  QMenu* help = menu_->addMenu(Q("&Помощь"));
  help->setObjectName("HelpMenuMi");
  connect(Item(help, "HelpMi", "Содержание"), &QAction::triggered, this, [this] { ShowHelp(this, 0); });
  connect(Item(help, "PrepFormMi", "Настройка печати", QKeySequence(Qt::Key_F1)), &QAction::triggered, this,
          [this] { ShowHelp(this, kHelpTopic); });
}

// Changes only the check marks. They are read when the graph is added, so a graph already on the
// pages keeps its format until it is removed and added again.
void TPrintPreviewForm::FormatItem(QAction* item, bool checked) {
  // The two formats exclude each other; neither checked means the fragment.
  if (checked && item == FGrFragmentMi_) FGrAllMi_->setChecked(false);
  if (checked && item == FGrAllMi_) FGrFragmentMi_->setChecked(false);
}

void TPrintPreviewForm::Beep() {
  if (notifier_) notifier_->Beep(BeepKind::Exclamation);
  else QApplication::beep();
}

double TPrintPreviewForm::PrinterDpi() const {
  // Without a printer, or with one that reports no resolution, 600 dpi is assumed.
  return printer_ && printer_->resolution() > 0 ? printer_->resolution() : 600.0;
}

void TPrintPreviewForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!prepared_) {
    // Set before Prepare has run, so that showing the window again does not queue it twice. Until
    // then printer_ may still be null, which is why the callers of ApplyZoom and ApplyZoom itself
    // test it.
    prepared_ = true;
    // After the window has appeared: the page setup dialog comes at once.
    QTimer::singleShot(0, this, &TPrintPreviewForm::Prepare);
  }
}

void TPrintPreviewForm::Prepare() {
  setWindowTitle(Q(kCaption));
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);  // the default printer
  printer_->setFullPage(true);  // page rectangles count from the paper's corner
  TakePrinterMargins();
  // The dialog works on a copy, so a cancel keeps the margins taken from the printer.
  PageMargins m = margins_;
  if (dialogs_->PageSetup(*printer_, m, this)) margins_ = m;
  // Read again because the dialog may have changed the paper size or its orientation; the zoom
  // that follows depends on it.
  ReadPageGeometry();
  SetZoom(ZoomMode::All);

  QString doc = ToQt(input_.title);
  const QFileInfo info(doc);
  // The well document is looked for beside the file the title names, with only the last extension
  // replaced: "data/well.2.las" leads to "data/well.2.rtf". If there is no such file, the well
  // information cannot be added.
  if (!input_.title.empty()) doc = info.path() + "/" + info.completeBaseName() + ".rtf";
  if (!input_.title.empty() && QFileInfo(doc).isFile()) {
    wellDocument_ = ReadWellDocument(doc);
    auto screen = BuildTextDocument(wellDocument_, 96);
    // QTextEdit does not take ownership of a document set from outside, so the released pointer
    // gets the editor as its parent in the next statement.
    REd_->setDocument(screen.release());
    REd_->document()->setParent(REd_);
  } else {
    InfoMi_->setEnabled(false);
  }
  ShowPage(1);
}

void TPrintPreviewForm::TakePrinterMargins() {
  ReadPageGeometry();
  // The printable area's offsets from the paper's edges are the printer's
  // least margins (the layout keeps them when the painter takes the full page).
  const QMarginsF m = printer_->pageLayout().margins(QPageLayout::Millimeter);
  margins_ = {static_cast<int32_t>(std::lround(m.left() * 100)), static_cast<int32_t>(std::lround(m.top() * 100)),
              static_cast<int32_t>(std::lround(m.right() * 100)), static_cast<int32_t>(std::lround(m.bottom() * 100))};
}

// Needs printer_. Sizes are kept in 0.1 mm, so a sheet of 210 by 297 mm becomes 2100 by 2970,
// while the margins are in 0.01 mm.
void TPrintPreviewForm::ReadPageGeometry() {
  const QPageLayout layout = printer_->pageLayout();
  const QRectF full = layout.fullRect(QPageLayout::Millimeter);
  const QRectF paint = layout.paintRect(QPageLayout::Millimeter);
  // A page smaller than its printable area is taken as large as that.
  page_.width = static_cast<int32_t>(std::lround(std::max(full.width(), paint.width()) * 10));
  page_.height = static_cast<int32_t>(std::lround(std::max(full.height(), paint.height()) * 10));
}

void TPrintPreviewForm::PageSetupAction() {
  PageMargins m = margins_;
  if (!dialogs_->PageSetup(*printer_, m, this)) return;
  margins_ = m;
  ReadPageGeometry();
  // The elements keep their page rectangles and are only placed anew on the changed page; the new
  // margins count for elements added later.
  ApplyZoom();
}

// The recorded pictures are kept as they are, even if the new printer has another resolution,
// since playing fits them to a target rectangle. Margins set earlier give way to those of the
// chosen printer.
void TPrintPreviewForm::PrinterSetupAction() {
  if (!dialogs_->ChoosePrinter(*printer_, this)) return;
  printer_->setFullPage(true);
  TakePrinterMargins();
  ApplyZoom();
}

void TPrintPreviewForm::LongPageAction() {
  // Continuous paper: the current width, the greatest length the printer takes.
  const QPageLayout layout = printer_->pageLayout();
  // A custom size is left alone, so choosing the item again does not change the page a second
  // time. Nothing happens either if the printer is unknown or reports no greatest size.
  if (layout.pageSize().id() == QPageSize::Custom) return;
  const QPrinterInfo info(*printer_);
  const QSizeF greatest = info.isNull() ? QSizeF() : info.maximumPhysicalPageSize().size(QPageSize::Millimeter);
  if (greatest.isEmpty()) return;
  const QSizeF now = layout.fullRect(QPageLayout::Millimeter).size();
  printer_->setPageSize(QPageSize(QSizeF(now.width(), greatest.height()), QPageSize::Millimeter, QString(),
                                  QPageSize::ExactMatch));
  ReadPageGeometry();
  ApplyZoom();
}

void TPrintPreviewForm::SetZoom(ZoomMode mode) {
  // Also called from Prepare, so the menu's check mark is set here and not left to the click.
  zoom_ = mode;
  (mode == ZoomMode::OneOne ? OneOneMi_ : mode == ZoomMode::Width ? WidthMi_ : AllMi_)->setChecked(true);
  ApplyZoom();
}

// Rebuilds everything that depends on the scale: view_ first, then the host, the page, its margin
// frame and the elements, which are placed by view_.
void TPrintPreviewForm::ApplyZoom() {
  if (!printer_) return;
  double dx = screenDpiX_, dy = screenDpiY_;
  if (dx <= 0 || dy <= 0) {
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    dx = s ? s->physicalDotsPerInchX() : 96;
    dy = s ? s->physicalDotsPerInchY() : 96;
  }
  // No scroll bars while the zoom changes.
  PageScrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  PageScrollBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The size the viewport has without scroll bars, so the result does not depend on whether they
  // were visible before. Their thickness is handed to ZoomView separately.
  const QSize client = PageScrollBox_->maximumViewportSize();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  view_ = ZoomView(zoom_, PagePixels(page_, dx, dy), GSize{client.width(), client.height()}, bar, bar);
  // The host is never smaller than the visible area, which leaves room around a page that does not
  // fill it.
  host_->resize(std::max(view_.right, client.width()), std::max(view_.bottom, client.height()));
  Page_->setGeometry(view_.left, view_.top, view_.right - view_.left, view_.bottom - view_.top);
  Page_->marginFrame = MarginFrame(page_, margins_, view_);
  Page_->update();
  PlaceAll();
  PageScrollBox_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  PageScrollBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void TPrintPreviewForm::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Resizing before Prepare has made the printer is passed over; Prepare sets the zoom itself.
  if (prepared_ && printer_) ApplyZoom();
}

// The children of host_ are the only list of elements there is, so deleting one also takes it off
// the list. The page and the outline overlay are of other types and are not found.
std::vector<TPaintObject*> TPrintPreviewForm::Elements() const {
  const QList<TPaintObject*> all = host_->findChildren<TPaintObject*>(QString(), Qt::FindDirectChildrenOnly);
  return std::vector<TPaintObject*>(all.begin(), all.end());
}

TPaintObject* TPrintPreviewForm::Element(const QString& name) const {
  return host_->findChild<TPaintObject*>(name, Qt::FindDirectChildrenOnly);
}

void TPrintPreviewForm::Place(TPaintObject& e) {
  // An element without area gets no geometry and stays hidden; one too small for the current zoom
  // still gets a pixel each way.
  const bool empty = e.pageRect.right <= e.pageRect.left || e.pageRect.bottom <= e.pageRect.top;
  if (!empty) {
    const GRect r = PlaceOnView(e.pageRect, page_, view_);
    e.setGeometry(r.left, r.top, std::max(1, r.right - r.left), std::max(1, r.bottom - r.top));
  }
  e.setVisible(!empty && e.tag == currentPage_);
}

void TPrintPreviewForm::PlaceAll() {
  for (TPaintObject* e : Elements()) Place(*e);
  // Elements added after the overlay was made would otherwise cover the outlines.
  if (auto* o = host_->findChild<OutlineOverlay*>()) o->raise();
}

void TPrintPreviewForm::ElementItem(QAction* item, bool checked) {
  if (checked) AddElement(item);
  else RemoveElement(item);
}

// The frame is in 0.01 mm. Name, tag and page rectangle have to be set before Record, which picks
// the content and its size by them. Place comes last and shows the element only if its page is the
// current one; host_ owns it.
TPaintObject* TPrintPreviewForm::MakeElement(const QString& name, int page, const GRect& frame) {
  auto* e = new TPaintObject(host_);
  e->setObjectName(name);
  e->tag = page;
  e->pageRect = FrameToPageRect(frame);
  connect(e, &TPaintObject::OnMoving, this, &TPrintPreviewForm::ElementMoving);
  connect(e, &TPaintObject::OnSizing, this, &TPrintPreviewForm::ElementSizing);
  Record(*e);
  Place(*e);
  return e;
}

void TPrintPreviewForm::AddElement(QAction* item) {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const QString name = item->objectName() + "Object";
  if (item == GraphMi_) {
    // The graph starts on page 2 unless it is wanted on the first page, where it gets a frame of
    // its own kind.
    int g = 2;
    const bool onFirst = FGrOnFirstPageMi_->isChecked();
    if (onFirst) g = 1;
    const GRect frame = ElementFrame(LayoutElement::Graph, page_, margins_, onFirst);
    pageCount_ = std::max(pageCount_, g);
    const bool all = FGrAllMi_->isChecked();
    // These values stay in graph_ and are used again when a graph page is resized and recorded
    // anew.
    graph_.spanMs = FirstTrackSpan(graph_.tracks);
    graph_.legendOnEachSheet = FGrLegendMi_->isChecked();
    graph_.scaleBetweenTracks = FGrScaleMi_->isChecked();
    graph_.firstGraphPage = g;
    int pages = 1;
    if (all) {
      pages = GraphPageCount(graph_.spanMs, graph_.full.end - graph_.full.begin);
      // Six graph pages starting at page 2 make 2 + 6 - 1 = 7 pages, with elements named
      // GraphMiObject2 to GraphMiObject7.
      pageCount_ = g + pages - 1;
    }
    // The suffix 0 marks the fragment, whatever page it lies on; Record recognises it by that
    // name.
    MakeElement(all ? name + QString::number(g) : name + "0", g, frame);
    // Continuation pages use the frame for a page without other elements, even if the graph began
    // on the first page.
    const GRect whole = ElementFrame(LayoutElement::Graph, page_, margins_, false);
    for (int n = g + 1; all && n < g + pages; ++n) {
      WorkProgress(n - g, pages);
      MakeElement(name + QString::number(n), n, whole);
    }
    if (pages > 1) WorkProgress(pages, pages);
    QApplication::restoreOverrideCursor();
    ShowPage(g);
    Caption();  // the page count may have grown while page g was already shown
    return;
  }
  // The other elements go to the page now shown, so the user picks the page before adding them.
  const LayoutElement kind = item == InfoMi_    ? LayoutElement::Info
                             : item == PribcMi_ ? LayoutElement::Characteristics
                                                : LayoutElement::State;
  MakeElement(name, currentPage_, ElementFrame(kind, page_, margins_, false));
  QApplication::restoreOverrideCursor();
}

void TPrintPreviewForm::RemoveElement(QAction* item) {
  const QString name = item->objectName() + "Object";
  if (item == GraphMi_) {
    // Counts down to 0 so that the fragment's name is covered too. Names with no element give
    // null, and deleting null does nothing.
    for (int n = pageCount_; n >= 0; --n) delete Element(name + QString::number(n));
  } else {
    delete Element(name);
  }
  Page_->update();
  host_->update();
}

// Draws the content for the element's present size on paper, not its size on the screen, so the
// zoom has no influence on it. The lambdas capture by reference, which is sound because
// RecordPicture runs them before it returns.
void TPrintPreviewForm::Record(TPaintObject& e) {
  const double dpi = PrinterDpi();
  // The frame of the element in 0.01 mm, from its page rectangle.
  const GRect frame{e.pageRect.left * 10, e.pageRect.top * 10, e.pageRect.right * 10, e.pageRect.bottom * 10};
  const QSize size = FramePixels(frame, dpi);
  const QString name = e.objectName();
  if (name.startsWith("GraphMiObject")) {
    // Page 0 asks DrawGraphPage for the fragment; otherwise the tag gives the page number, which
    // is counted from graph_.firstGraphPage.
    const int page = name == "GraphMiObject0" ? 0 : e.tag;
    e.SetPicture(RecordPicture(size, dpi, [&](QPainter& p) {
      QtGraphSurface surface(p, dpi, dpi);
      surface.SetHairline(kHairline);
      DrawGraphPage(surface, graph_, page, GRect{0, 0, e.pageRect.right - e.pageRect.left,
                                                 e.pageRect.bottom - e.pageRect.top});
    }));
  } else if (name == "InfoMiObject") {
    e.SetPicture(RecordPicture(size, dpi, [&](QPainter& p) {
      // Built anew at the printer's resolution, because the document in REd_ was made for 96 dpi.
      auto doc = BuildTextDocument(wellDocument_, dpi);
      DrawDocumentFirstPage(p, *doc, size);
    }));
  } else {
    const std::string& text = name == "PribcMiObject" ? input_.panel.characteristics : input_.panel.state;
    e.SetPicture(RecordPicture(size, dpi, [&](QPainter& p) { DrawPanelText(p, dpi, text, size); }));
  }
}

void TPrintPreviewForm::ElementMoving(TPaintObject* e) {
  // The signal also comes at the start of a drag, when the position is not final yet. A cancelled
  // drag arrives here too, with the geometry unchanged.
  if (e->Moving()) return;
  const QRect g = e->geometry();
  // The right and bottom are computed from the size because GRect excludes them while
  // QRect::right() does not. The picture stays, since a move does not change the size.
  e->pageRect = PageRectFromView(GRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}, page_, view_);
}

void TPrintPreviewForm::ElementSizing(TPaintObject* e) {
  if (e->Sizing()) return;
  const QRect g = e->geometry();
  e->pageRect = PageRectFromView(GRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}, page_, view_);
  // The content is laid out afresh for the new size, so text wraps or shrinks to fit and is not
  // merely stretched. Record reads pageRect, which therefore has to be updated first.
  Record(*e);
  e->update();
}

void TPrintPreviewForm::Navigate(int n) {
  // The menu's way to a page: a step that leads nowhere gives a beep, whereas ShowPage ignores it
  // silently.
  if (n == currentPage_ || n <= 0 || n > pageCount_) {
    Beep();
    return;
  }
  ShowPage(n);
}

void TPrintPreviewForm::ShowPage(int n) {
  if (n <= 0 || n > pageCount_ || n == currentPage_) return;
  currentPage_ = n;
  // Placing is what turns the page: each element becomes visible or hidden by comparing its tag
  // with currentPage_.
  for (TPaintObject* e : Elements()) Place(*e);
  Caption();
  PageScrollBox_->viewport()->update();
}

void TPrintPreviewForm::Caption() {
  setWindowTitle(Q("Страница № ") + QString::number(currentPage_) + Q(" из ") + QString::number(pageCount_) + " - " +
                 Q(kCaption));
}

// Elements are chosen by their tag and not by visibility, so pages not on the screen print as
// well. They are painted in the order they were added, a later one over an earlier one.
void TPrintPreviewForm::PaintPage(QPainter& painter, int page) const {
  const double dpi = PrinterDpi();
  for (TPaintObject* e : Elements()) {
    if (e->tag != page || !e->Picture()) continue;
    const GRect& r = e->pageRect;
    // 254 units of 0.1 mm make an inch: 1000 (100 mm) at 600 dpi lands at about 2362 pixels. The
    // origin is the paper's corner, which holds only while the printer is set to the full page.
    const QRectF target(r.left * dpi / 254.0, r.top * dpi / 254.0, (r.right - r.left) * dpi / 254.0,
                        (r.bottom - r.top) * dpi / 254.0);
    PlayPicture(painter, *e->Picture(), target);
  }
}

void TPrintPreviewForm::PrintAll() {
  printer_->setDocName(Q("Страница"));
  printer_->setFullPage(true);
  QPainter painter;
  // Cleared so that a code found after a failed begin comes from that attempt and not from an
  // earlier call; if it is still 0, a general text is shown.
  errno = 0;
  if (!painter.begin(printer_.get())) {
    const int code = errno;
    MessageRequest r;
    r.caption = "Ошибка при печати";
    r.text = code != 0 ? SystemErrorText(static_cast<uint32_t>(code)) : "Принтер не может начать печать";
    r.icon = MsgIcon::Warning;
    if (notifier_) notifier_->Message(r);
    else QtNotifier(this).Message(r);
    return;
  }
  bool ok = true;
  for (int page = 1; page <= pageCount_ && ok; ++page) {
    WorkProgress(page - 1, pageCount_);
    // Starting the painter already opens the first sheet, so a new one is asked for from page 2
    // on.
    if (page > 1 && !printer_->newPage()) {
      ok = false;
      break;
    }
    PaintPage(painter, page);
  }
  // After a failure the totals are 0, which empties the progress text.
  WorkProgress(ok ? pageCount_ : 0, ok ? pageCount_ : 0);
  if (!ok) printer_->abort();
  // end() stands on the left so that it runs even when a page has already failed.
  ok = painter.end() && ok;
  if (!ok) {
    MessageRequest r;
    r.caption = FromQt(windowTitle()) + "-" + kAppTitle;
    r.text = "Произошёл сбой в программе при выводе на печать";
    r.icon = MsgIcon::Information;
    if (notifier_) notifier_->Message(r);
    else QtNotifier(this).Message(r);
  }
}

// The percentage is rounded down: page 3 of 8 shows 37 %. A total of 0 gives an empty text.
void TPrintPreviewForm::WorkProgress(int done, int total) {
  // The work runs without handing events on: the bar is laid out and drawn
  // at once.
  progress_->FollowPercentText(total > 0 ? QString("%1 %").arg(done * 100 / total) : QString());
  if (layout()) layout()->activate();
  progress_->repaint();
}

void TPrintPreviewForm::closeEvent(QCloseEvent* e) {
  // Elements() returns a copy of the list, so deleting the widgets does not disturb the loop. The
  // elements go when the window closes, not only when the form is destroyed.
  for (TPaintObject* el : Elements()) delete el;
  QDialog::closeEvent(e);
}

}  // namespace qv
