/*
 * Drives the print preview window through its menu actions and mouse events, and checks layout,
 * zoom, page navigation, printing and messages. A graph of made-up channels or the bundled sample
 * run supplies a PrintInput; Open passes it to a new form with scripted dialogs, and the tests
 * then trigger items and read back elements and pages. Three units meet here: margins and frames
 * in 0.01 mm, page rectangles in 0.1 mm, and view rectangles in pixels. The graph's format has to
 * be chosen before GraphMi is triggered, which lays out its pages.
 */
#include "graph/ui/print_preview_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <QTextEdit>
#include <filesystem>
#include <fstream>

#include "common/ui/progress_bar_panel.h"
#include "graph/track_assignment.h"
#include "graph/ui/layout_picture.h"
#include "graph/ui/paint_object.h"
#include "support/scripted_services.h"
#include "support/ui/modal.h"
#include "workstation/workstation.h"

namespace qv {
namespace {

constexpr int64_t kMinute = 60'000;
const PageMargins kMargins{2000, 1000, 1000, 1500};  // 20 mm left, 10 top and right, 15 bottom

QString Q(const char* s) { return QString::fromUtf8(s); }
// The build folder and not the test's temporary one, for pictures that are to be looked at after
// the run.
std::string Out(const std::string& name) { return std::string(QUORVEL_BINARY_DIR) + "/" + name; }

// Answers the form's two dialogs without showing any. One accept flag decides both, and page
// setups are counted even when they are refused.
class ScriptedPrintDialogs : public PrintDialogs {
 public:
  bool PageSetup(QPrinter&, PageMargins& m, QWidget*) override {
    ++pageSetups;
    // A refusal leaves the margins untouched, so the caller keeps the values it passed in.
    if (!accept) return false;
    m = margins;
    return true;
  }
  bool ChoosePrinter(QPrinter&, QWidget*) override { return accept; }
  PageMargins margins = kMargins;
  bool accept = true;
  int pageSetups = 0;
};

// Tracks of channels that rise one unit a second over the whole record.
struct SyntheticGraph {
  // The PrintInput points at these settings and plots, and the plots at the channels, so the graph
  // has to stay alive while a form draws from it.
  CXQVLparams settings;
  std::vector<std::unique_ptr<TChanel>> channels;
  std::vector<std::unique_ptr<TrackPlot>> plots;

  // The record lasts fullMs, while the plots show only the first spanMs. That span is what one
  // page covers when the whole record is printed.
  PrintInput Input(int64_t fullMs, int64_t spanMs, int tracks = 2) {
    settings.GraphData.timeFormat = GraphData::kTimeOfDay;
    PrintInput in;
    in.full = {0, fullMs};
    in.settings = &settings;
    for (int n = 0; n < tracks; ++n) {
      auto ch = std::make_unique<TChanel>();
      ch->number = n;
      ch->caption = "K" + std::to_string(n);
      std::vector<float> v(static_cast<size_t>(fullMs / 1000));
      // One sample a second in a saw-tooth that falls back to 0 every ten minutes, steeper for
      // each further channel: sample 605 of channel 1 is 5 * 2 = 10.
      for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i % 600) * (n + 1);
      TYTFragment f;
      f.SetType(kSampleF32);
      f.SetSamples(v.data(), static_cast<int32_t>(v.size()));
      f.period = 1000;
      ch->series.Add(f);
      settings.PropChan[static_cast<size_t>(n)].color = static_cast<int32_t>(n ? Rgb(220, 0, 0) : Rgb(0, 0, 220));
      auto plot = std::make_unique<TrackPlot>(false, 0);
      plot->SetRange(0, spanMs);
      plot->PutChannels({ch.get()}, settings);
      in.tracks.push_back({plot.get(), n + 1, 300});
      // Moving the unique_ptr does not move the object it owns, so the pointers already given to
      // the plot and to the input stay valid.
      channels.push_back(std::move(ch));
      plots.push_back(std::move(plot));
    }
    in.panel.characteristics = "Аппаратура: КВЕР-Б3\nНомер прибора: 1301\n";
    in.panel.state = "Заполнение памяти: 40 %\nИнструкции:\n";
    return in;
  }
};

// The bundled sample run opened and calculated as the graph action does,
// its tracks assigned as the graph window assigns them, with the visible
// window at the first ten minutes.
struct BundledRun {
  test::TempDir dir;
  test::ScriptedServices s;
  CXQVLparams params;
  std::unique_ptr<Workstation> ws;
  std::vector<std::unique_ptr<TrackPlot>> plots;
  std::string dataFile;

  BundledRun() {
    const std::string samples = std::string(QUORVEL_BINARY_DIR) + "/samples";
    dataFile = dir.file("run-b3.b3d");
    // Works on a copy, so that a test can put a well document beside the data file without
    // touching the bundled samples.
    std::filesystem::copy_file(samples + "/run-b3.b3d", dataFile);
    params.RezDir = samples + "/Cdata";
    params.TempFile = dir.file("pribdata.tmp");
    ws = std::make_unique<Workstation>(params, s.services());
  }
  // Each step runs only if the one before it succeeded. It has to succeed before Input, which
  // reads the times and channels it produces.
  bool Open() { return ws->OpenDataFile(dataFile) && ws->HasProcessableData() && ws->Calculate(); }

  PrintInput Input(int64_t spanMs) {
    PrintInput in;
    in.title = dataFile;
    in.full = {ws->timeStart, ws->timeEnd};
    in.settings = &params;
    std::array<const TChanel*, kChannelCount> channels{};
    for (int i = 0; i < kChannelCount; ++i) channels[static_cast<size_t>(i)] = ws->channels[static_cast<size_t>(i)].get();
    const auto tracks = AssignTracks(channels, params.PropChan);
    // Milliseconds to ticks of the absolute time axis, 10000 to a millisecond.
    const int64_t base = ws->ReferenceTimeMs() * 10'000;
    // Tracks are numbered from 1, and each gets a plot of the channels assigned to it, in order of
    // position.
    for (int t = 1; t <= HighestTrack(tracks); ++t) {
      std::vector<const TChanel*> set;
      for (int pos = 0; pos < kChannelCount; ++pos)
        if (tracks[static_cast<size_t>(pos)] == t) set.push_back(channels[static_cast<size_t>(pos)]);
      auto plot = std::make_unique<TrackPlot>(false, base);
      plot->SetRange(ws->timeStart, ws->timeStart + spanMs);
      plot->PutChannels(set, params);
      in.tracks.push_back({plot.get(), t, 400});
      plots.push_back(std::move(plot));
    }
    in.panel = PanelTexts(ws->panel);
    return in;
  }
};

// A printer whose second page cannot be started.
class FailingPrinter : public QPrinter {
 public:
  // The first page needs no newPage call, so a print job begins normally and fails at page 2. The
  // counter shows whether anything tried to go on after that.
  FailingPrinter() : QPrinter(QPrinter::HighResolution) {}
  bool newPage() override {
    ++pages;
    return false;
  }
  int pages = 0;
};

class PrintPreviewGui : public ::testing::Test {
 protected:
  // Replaces any earlier form. The notifier, dialogs and printer are set before show, because
  // showing takes the printer and asks for the page setup.
  void Open(PrintInput in, std::unique_ptr<QPrinter> printer = nullptr) {
    form = std::make_unique<TPrintPreviewForm>(std::move(in));
    form->SetNotifier(&notifier);
    form->SetDialogs(&dialogs);
    form->SetScreenDpi(96, 96);
    if (printer) form->SetPrinter(std::move(printer));
    form->resize(900, 760);
    form->show();
    // Several rounds, so that work queued by show, and work queued by that in turn, is done before
    // the test looks.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  QAction* Item(const char* name) {
    auto* a = form->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name;
    return a;
  }
  void Trigger(const char* name) { Item(name)->trigger(); }
  // Null when the layout holds no element of that name.
  TPaintObject* El(const char* name) { return form->Element(Q(name)); }
  // GRect ends one past the last pixel, unlike QRect::right(): an element at 100 and 200 wide
  // gives a right of 300, not 299.
  GRect Geometry(TPaintObject* e) {
    const QRect g = e->geometry();
    return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
  }
  // Prints into a PDF in the temporary folder; answers its path.
  std::string PrintToPdf(const std::string& name) {
    const std::string path = dir.file(name);
    // Format and file are set on the form's own printer, and printing ends before Trigger returns,
    // so callers can read the file at once.
    form->Printer().setOutputFormat(QPrinter::PdfFormat);
    form->Printer().setOutputFileName(QString::fromStdString(path));
    Trigger("PrintMi");
    return path;
  }

  test::TempDir dir;
  test::ScriptedNotifier notifier;
  ScriptedPrintDialogs dialogs;
  std::unique_ptr<TPrintPreviewForm> form;
};

TEST_F(PrintPreviewGui, ShowingTakesThePrinterAsksForThePageAndFitsItWhole) {
  SyntheticGraph g;
  Open(g.Input(25 * kMinute, 10 * kMinute));
  EXPECT_EQ(dialogs.pageSetups, 1);
  EXPECT_EQ(form->Margins(), kMargins);
  // The page is in tenths of a millimetre, 2100 for 210 mm, while the margins are in hundredths,
  // 2000 for 20 mm.
  EXPECT_EQ(form->Page(), (PageSize{2100, 2970}));  // the PDF printer's A4
  EXPECT_EQ(form->Zoom(), ZoomMode::All);
  EXPECT_TRUE(Item("AllMi")->isChecked());
  EXPECT_EQ(form->windowTitle(), Q("Страница № 1 из 1 - Настройка формы печати"));
  EXPECT_FALSE(Item("InfoMi")->isEnabled());  // no well document beside a file without a name
  // The starting checks of the graph format.
  EXPECT_TRUE(Item("FGrFragmentMi")->isChecked());
  EXPECT_FALSE(Item("FGrAllMi")->isChecked());
  EXPECT_FALSE(Item("FGrOnFirstPageMi")->isChecked());
  EXPECT_TRUE(Item("FGrLegendMi")->isChecked());
  EXPECT_TRUE(Item("FGrScaleMi")->isChecked());
  // The formats exclude each other, and both may be off.
  Trigger("FGrAllMi");
  EXPECT_FALSE(Item("FGrFragmentMi")->isChecked());
  // Triggering the checked format again clears it without bringing the other one back.
  Trigger("FGrAllMi");
  EXPECT_FALSE(Item("FGrAllMi")->isChecked());
  EXPECT_FALSE(Item("FGrFragmentMi")->isChecked());
}

TEST_F(PrintPreviewGui, CancellingThePageSetupKeepsThePrinterMargins) {
  dialogs.accept = false;
  SyntheticGraph g;
  Open(g.Input(25 * kMinute, 10 * kMinute));
  const QMarginsF m = form->Printer().pageLayout().margins(QPageLayout::Millimeter);
  // Qt answers in millimetres and the form keeps hundredths, so 12.7 mm would become 1270.
  // Rounding avoids losing a unit to the floating point.
  EXPECT_EQ(form->Margins().left, static_cast<int32_t>(std::lround(m.left() * 100)));
  EXPECT_EQ(form->Margins().top, static_cast<int32_t>(std::lround(m.top() * 100)));
}

// The graph needs its minutes divided by ten, rounded up, and one page more unless it begins on
// page 1: 25 minutes take 3 pages, so 4 in all, or 3 with the graph on the first page.
TEST_F(PrintPreviewGui, PagesOfTheWholeRecordAtTenMinutesAPage) {
  struct Case {
    int minutes;
    bool onFirst;
    int pageCount;
  } cases[] = {{25, false, 4}, {20, false, 3}, {10, false, 2}, {25, true, 3}, {10, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minutes << " min, on first page " << c.onFirst);
    SyntheticGraph g;
    Open(g.Input(c.minutes * kMinute, 10 * kMinute));
    // The format is chosen first, since GraphMi makes the pages from the checks as they stand.
    Trigger("FGrAllMi");
    if (c.onFirst) Trigger("FGrOnFirstPageMi");
    Trigger("GraphMi");
    EXPECT_EQ(form->PageCount(), c.pageCount);
    const int first = c.onFirst ? 1 : 2;
    EXPECT_EQ(form->CurrentPage(), first);  // the graph's first page is shown
    for (int n = first; n <= c.pageCount; ++n) {
      // With the whole record each element is named after its page. A single fragment is named
      // GraphMiObject0 although it lies on page 2.
      TPaintObject* e = form->Element(QString("GraphMiObject%1").arg(n));
      ASSERT_NE(e, nullptr) << n;
      EXPECT_EQ(e->tag, n);
      // The elements of all pages exist at once, and turning a page only changes which of them are
      // visible.
      EXPECT_EQ(e->isVisible(), n == first);
    }
    EXPECT_EQ(form->Elements().size(), static_cast<size_t>(c.pageCount - first + 1));
    EXPECT_EQ(form->windowTitle(), QString("Страница № %1 из %2 - Настройка формы печати").arg(first).arg(c.pageCount));
    // Removing the graph takes every page's element; the page count stays.
    Trigger("GraphMi");
    EXPECT_TRUE(form->Elements().empty());
    EXPECT_EQ(form->PageCount(), c.pageCount);
  }
}

TEST_F(PrintPreviewGui, MakingAndPrintingPagesShowsTheBarAtTheFoot) {
  SyntheticGraph g;
  Open(g.Input(25 * kMinute, 10 * kMinute));
  ProgressBarPanel* bar = form->progressPanel();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isHidden());
  std::vector<int> shown;
  QObject::connect(bar->findChild<QProgressBar*>("ProgressBar"), &QProgressBar::valueChanged, [&](int v) {
    // Values set while the bar is hidden are left out, so the lists prove what a user could have
    // seen.
    if (bar->isVisible()) shown.push_back(v);
  });
  Trigger("FGrAllMi");
  Trigger("GraphMi");  // pages 2 to 4
  ASSERT_EQ(form->PageCount(), 4);
  // Three graph pages make three steps. The values fit whole percents times ten: 33, 66 and 100.
  EXPECT_EQ(shown, (std::vector<int>{330, 660, 1000})) << "a step for each page after the first";
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->isHidden(); }, ProgressBarPanel::kDoneShownMs * 4));

  // Emptied so that the second list holds the printing alone: four pages in steps of 250,
  // beginning with the return from 1000 to 0.
  shown.clear();
  PrintToPdf("pages.pdf");
  EXPECT_TRUE(notifier.messages().empty());
  EXPECT_EQ(shown, (std::vector<int>{0, 250, 500, 750, 1000}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar->isHidden(); }, ProgressBarPanel::kDoneShownMs * 4));
}

TEST_F(PrintPreviewGui, ElementRectanglesOnAnA4PortraitPage) {
  BundledRun run;
  ASSERT_TRUE(run.Open());
  { std::ofstream(run.dir.file("run-b3.rtf")) << R"({\rtf1\ansi\ansicpg1251 \'d1\'ea\'e2\'e0\'e6\'e8\'ed\'e0 1\par})"; }
  // The well document has to be on disk before the form is opened, because its presence decides
  // whether InfoMi is enabled.
  Open(run.Input(10 * kMinute));
  ASSERT_TRUE(Item("InfoMi")->isEnabled());
  // The three text blocks go on page 1, the page shown at the start. GraphMi comes last because it
  // adds page 2 and turns to it.
  for (const char* item : {"InfoMi", "PribcMi", "PribsMi", "GraphMi"}) Trigger(item);
  struct Case {
    const char* name;
    LayoutElement kind;
    int page;
  } cases[] = {{"InfoMiObject", LayoutElement::Info, 1},
               {"PribcMiObject", LayoutElement::Characteristics, 1},
               {"PribsMiObject", LayoutElement::State, 1},
               {"GraphMiObject0", LayoutElement::Graph, 2}};
  for (const Case& c : cases) {
    TPaintObject* e = El(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->tag, c.page) << c.name;
    // The element's frame in 0.01 mm becomes a page rectangle in 0.1 mm, and the next check takes
    // that on to pixels of the view. The two steps are compared apart, so a failure shows which
    // conversion went wrong.
    EXPECT_EQ(e->pageRect, FrameToPageRect(ElementFrame(c.kind, form->Page(), kMargins, false))) << c.name;
    EXPECT_EQ(Geometry(e), PlaceOnView(e->pageRect, form->Page(), form->View())) << c.name;
    ASSERT_TRUE(e->Picture()) << c.name;
    // The picture is recorded at the printer's resolution and not the screen's, so the same
    // recording can serve both.
    EXPECT_EQ(e->Picture()->dpi, form->Printer().resolution());
  }
  EXPECT_EQ(form->PageCount(), 2);
  EXPECT_EQ(form->CurrentPage(), 2);
  EXPECT_TRUE(El("GraphMiObject0")->isVisible());
  EXPECT_FALSE(El("InfoMiObject")->isVisible());

  // Screenshots of both pages at "Всё".
  form->ShowPage(1);
  // Lets the page turn reach the widgets before the window is grabbed.
  QApplication::processEvents();
  EXPECT_TRUE(form->grab().save(QString::fromStdString(Out("screenshot_print_layout_page1.png"))));
  form->ShowPage(2);
  QApplication::processEvents();
  EXPECT_TRUE(form->grab().save(QString::fromStdString(Out("screenshot_print_layout_page2.png"))));
}

TEST_F(PrintPreviewGui, GraphOnTheFirstPageTakesItsLowerSixtyPercent) {
  SyntheticGraph g;
  Open(g.Input(25 * kMinute, 10 * kMinute));
  // The state block is placed first, while page 1 is shown, to have something for the graph's top
  // edge to meet.
  Trigger("PribsMi");
  Trigger("FGrAllMi");
  Trigger("FGrOnFirstPageMi");
  Trigger("GraphMi");
  const GRect area = LayoutArea(form->Page(), kMargins);
  const GRect first = El("GraphMiObject1")->pageRect;
  EXPECT_EQ(first.top, El("PribsMiObject")->pageRect.bottom);  // right under the state
  // The area is in 0.01 mm and pageRect in 0.1 mm, hence the division by ten.
  EXPECT_EQ(first.bottom, area.bottom / 10);
  // Three fifths of the height and the change of unit in one factor, 3/5 / 10 = 3/50: a height of
  // 27200 gives 1632, which is 163.2 mm. One unit is allowed for rounding.
  EXPECT_NEAR(first.bottom - first.top, (area.bottom - area.top) * 3 / 50, 1);
  // The following pages take the whole area.
  EXPECT_EQ(El("GraphMiObject2")->pageRect, FrameToPageRect(area));
  EXPECT_EQ(El("GraphMiObject3")->pageRect, FrameToPageRect(area));
}

TEST_F(PrintPreviewGui, ElementsLandOnThePageShown) {
  SyntheticGraph g;
  Open(g.Input(20 * kMinute, 10 * kMinute));
  Trigger("FGrAllMi");
  Trigger("GraphMi");  // pages 2 and 3
  form->ShowPage(3);
  Trigger("PribcMi");
  // A text block belongs to the page on show when it is added, and it stays with that page when
  // another one is turned to.
  EXPECT_EQ(El("PribcMiObject")->tag, 3);
  EXPECT_TRUE(El("PribcMiObject")->isVisible());
  Trigger("FirstPageMi");
  EXPECT_FALSE(El("PribcMiObject")->isVisible());
  Trigger("PribsMi");
  EXPECT_EQ(El("PribsMiObject")->tag, 1);
}

TEST_F(PrintPreviewGui, NavigationCaptionsAndBeeps) {
  SyntheticGraph g;
  Open(g.Input(25 * kMinute, 10 * kMinute));
  // A single page: the second page, previous and next only beep.
  for (const char* item : {"SecondPageMi", "PrevPageMi", "NextPageMi", "LastPageMi"}) Trigger(item);
  EXPECT_EQ(notifier.beeps().size(), 4u);
  EXPECT_EQ(form->CurrentPage(), 1);

  Trigger("FGrAllMi");
  Trigger("GraphMi");  // 4 pages, page 2 shown
  // Drops the beeps counted above, so that the steps start from an empty list.
  notifier.Clear();
  // The steps form a chain, each starting on the page where the one before it ended. SecondPageMi
  // goes from 3 to 2 and then beeps, because page 2 is already shown.
  struct Step {
    const char* item;
    int page;
    bool beep;
  } steps[] = {{"FirstPageMi", 1, false}, {"PrevPageMi", 1, true},  {"NextPageMi", 2, false},
               {"LastPageMi", 4, false},  {"NextPageMi", 4, true},  {"PrevPageMi", 3, false},
               {"SecondPageMi", 2, false}, {"SecondPageMi", 2, true}};
  for (const Step& s : steps) {
    const size_t before = notifier.beeps().size();
    Trigger(s.item);
    EXPECT_EQ(form->CurrentPage(), s.page) << s.item;
    EXPECT_EQ(notifier.beeps().size() - before, s.beep ? 1u : 0u) << s.item;
    if (s.beep) {
      EXPECT_EQ(notifier.beeps().back(), BeepKind::Exclamation);
    }
    EXPECT_EQ(form->windowTitle(), QString("Страница № %1 из 4 - Настройка формы печати").arg(s.page));
  }
  // The keys of the menu.
  EXPECT_EQ(Item("NextPageMi")->shortcut(), QKeySequence(Qt::Key_PageDown));
  EXPECT_EQ(Item("PrevPageMi")->shortcut(), QKeySequence(Qt::Key_PageUp));
  EXPECT_EQ(Item("LastPageMi")->shortcut(), QKeySequence("Ctrl+L"));
  EXPECT_EQ(Item("PrepFormMi")->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST_F(PrintPreviewGui, ZoomModesOnAGivenScreenResolution) {
  SyntheticGraph g;
  Open(g.Input(25 * kMinute, 10 * kMinute));
  Trigger("PribcMi");
  // The resolution is changed with an element already on the page, so the zoom commands below have
  // to place it anew.
  form->SetScreenDpi(120, 110);
  const auto* box = form->findChild<QScrollArea*>("PageScrollBox");
  // The size the viewport would have without scroll bars. It does not change when bars appear, so
  // the bar's thickness is taken off by hand below.
  const QSize client = box->maximumViewportSize();
  const int bar = form->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const GSize truePage = PagePixels(form->Page(), 120, 110);

  Trigger("OneOneMi");
  EXPECT_EQ(form->View(), (GRect{0, 0, truePage.cx, truePage.cy}));
  EXPECT_EQ(truePage.cx, 992);  // 210 mm at 120 pixels per inch
  Trigger("WidthMi");
  EXPECT_EQ(form->View().right, client.width() - bar - 1);
  // The height follows the true page's proportions. Multiplying before dividing keeps the
  // whole-number arithmetic from losing the ratio.
  EXPECT_EQ(form->View().bottom, (client.width() - bar - 1) * truePage.cy / truePage.cx);
  Trigger("AllMi");
  const GRect all = form->View();
  // An upright page in this window is limited by the height, so the whole-page zoom fits the
  // bottom edge and centres the page across.
  EXPECT_EQ(all.bottom, client.height() - bar - 1);
  EXPECT_NEAR(all.left, client.width() - all.right, 1);  // centred
  // The page view and every element follow the zoom.
  const auto* page = form->findChild<QWidget*>("Page");
  EXPECT_EQ(page->geometry(), QRect(all.left, all.top, all.right - all.left, all.bottom - all.top));
  TPaintObject* e = El("PribcMiObject");
  EXPECT_EQ(Geometry(e), PlaceOnView(e->pageRect, form->Page(), all));
}

// Coordinates are local to the widget, and held is the state after the event, so a move names no
// button of its own.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton b, Qt::MouseButtons held) {
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), b, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
// Acts on an element that is already selected: from its middle this moves it, from a grip it
// resizes it.
void DragFrom(QWidget* w, QPoint from, QPoint by) {
  Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseMove, from + by, Qt::NoButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, from + by, Qt::LeftButton, Qt::NoButton);
}
// Press and release at the same point, since a slip of two pixels would not count as a click.
void Select(QWidget* w) {
  Mouse(w, QEvent::MouseButtonPress, {w->width() / 2, w->height() / 2}, Qt::LeftButton, Qt::LeftButton);
  Mouse(w, QEvent::MouseButtonRelease, {w->width() / 2, w->height() / 2}, Qt::LeftButton, Qt::NoButton);
}

// Plays the recording onto white paper at any size, so that two pictures can be compared pixel by
// pixel.
QImage Played(const LayoutPicture& pic, QSize size) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(Qt::white);
  QPainter p(&img);
  PlayPicture(p, pic, QRectF(QPointF(0, 0), QSizeF(size)));
  return img;
}

TEST_F(PrintPreviewGui, MovesAndResizesGoBackToThePage) {
  SyntheticGraph g;
  Open(g.Input(25 * kMinute, 10 * kMinute));
  Trigger("PribcMi");
  TPaintObject* e = El("PribcMiObject");
  const GRect before = e->pageRect;
  Select(e);
  ASSERT_TRUE(e->Selected());
  DragFrom(e, {e->width() / 2, e->height() / 2}, {30, 20});
  const GRect v = form->View();
  // The page is 2100 tenths of a millimetre wide, so a view 420 pixels wide would give 5 per pixel
  // and a drag of 30 pixels would move the element 15 mm.
  const double perPixel = 2100.0 / (v.right - v.left);  // 0.1 mm per pixel of the view
  EXPECT_NEAR(e->pageRect.left - before.left, 30 * perPixel, perPixel);
  EXPECT_NEAR(e->pageRect.top - before.top, 20 * perPixel, perPixel);
  EXPECT_NEAR(e->pageRect.right - e->pageRect.left, before.right - before.left, perPixel);
  // Exact, because the page rectangle is taken back from the element's pixels once the drag has
  // ended.
  EXPECT_EQ(PageRectFromView(Geometry(e), form->Page(), v), e->pageRect);

  // Resizing the graph records its curves again for the new size.
  Trigger("GraphMi");
  TPaintObject* graph = El("GraphMiObject0");
  ASSERT_NE(graph, nullptr);
  const LayoutPicture* old = graph->Picture();
  const QSize oldFrame = old->frame;
  // Played before the resize, which gives the element a new picture; the old pointer is not used
  // after that. The frame is kept by value for the same reason.
  const QImage oldPlayedLarge = [&] {
    const QSize size(graph->width() * 3 / 2, graph->height() * 2 / 3);
    return Played(*old, size);
  }();
  Select(graph);
  const QPoint grip = graph->GripCentres()[4];
  const QSize target(graph->width() * 3 / 2, graph->height() * 2 / 3);
  // Grip 4 is the bottom right corner, so the drag equals the change in size: half as wide again
  // and a third lower, which changes the proportions too.
  DragFrom(graph, grip, QPoint(target.width() - graph->width(), target.height() - graph->height()));
  EXPECT_EQ(graph->size(), target);
  EXPECT_EQ(graph->pageRect, PageRectFromView(Geometry(graph), form->Page(), v));
  ASSERT_TRUE(graph->Picture());
  EXPECT_NE(graph->Picture()->frame, oldFrame);
  EXPECT_NEAR(static_cast<double>(graph->Picture()->frame.width()) / graph->Picture()->frame.height(),
              static_cast<double>(target.width()) / target.height(), 0.02);
  // Drawn again, not stretched: the new picture differs from the old one scaled.
  const QImage now = Played(*graph->Picture(), target);
  int differing = 0;
  for (int y = 0; y < target.height(); ++y)
    for (int x = 0; x < target.width(); ++x) differing += now.pixel(x, y) != oldPlayedLarge.pixel(x, y);
  // More than 2 percent of the pixels must differ. A recording that had merely been stretched
  // would give the same image as the one played above.
  EXPECT_GT(differing, target.width() * target.height() / 50);
}

// Pixels of a colour family in an image: blue-ish or red-ish curves.
int CountCurvePixels(const QImage& img, bool blue) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      // A pixel counts when its main channel is above 120 and at least 81 above both others: (0,
      // 0, 220) does, grey (200, 200, 200) does not, and a half-blended blue edge (127, 127, 237)
      // still does.
      const QColor c = img.pixelColor(x, y);
      const int main = blue ? c.blue() : c.red();
      const int others = blue ? std::max(c.red(), c.green()) : std::max(c.blue(), c.green());
      n += main > 120 && others < main - 80;
    }
  return n;
}

bool HaveTool(const char* name) { return !QStandardPaths::findExecutable(name).isEmpty(); }

QString Tool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  // Waits up to a minute. A program that does not start gives an empty answer, which then fails
  // the caller's check of the text.
  p.waitForFinished(60000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(PrintPreviewGui, TheBundledRunsReportPrintsToPdfAsTheScreenShowsIt) {
  // The printed file is read back with outside command-line tools, so the test is skipped where
  // one of them is missing.
  if (!HaveTool("pdftoppm") || !HaveTool("pdfinfo") || !HaveTool("pdftotext")) GTEST_SKIP() << "poppler-utils missing";
  BundledRun run;
  ASSERT_TRUE(run.Open());
  {
    std::ofstream(run.dir.file("run-b3.rtf"))
        << R"({\rtf1\ansi\ansicpg1251\deff0{\fonttbl{\f0\fnil\fcharset204 Arial;}}\pard\qc\b\fs32 )"
           R"(\'c8\'ed\'f4\'ee\'f0\'ec\'e0\'f6\'e8\'ff \'ee \'f1\'ea\'e2\'e0\'e6\'e8\'ed\'e5\b0\fs24\par)"
           R"(\pard\'d1\'ea\'e2\'e0\'e6\'e8\'ed\'e0: 17-\'c1\par)"
           R"(\'cc\'e5\'f1\'f2\'ee\'f0\'ee\'e6\'e4\'e5\'ed\'e8\'e5: \'c2\'ee\'f1\'f2\'ee\'f7\'ed\'ee\'e5\par})";
  }
  Open(run.Input(10 * kMinute));
  for (const char* item : {"InfoMi", "PribcMi", "PribsMi"}) Trigger(item);
  Trigger("FGrAllMi");
  Trigger("GraphMi");
  const int pages = form->PageCount();
  const int64_t span = 10 * kMinute, full = run.ws->timeEnd - run.ws->timeStart;
  // One page for the texts and the record's length divided by the span, rounded up: adding span -
  // 1 makes a last partial span count as a page.
  EXPECT_EQ(pages, 1 + static_cast<int>((full + span - 1) / span));

  const std::string pdf = PrintToPdf("report.pdf");
  EXPECT_TRUE(notifier.messages().empty()) << notifier.texts().front();
  ASSERT_TRUE(QFile::exists(QString::fromStdString(pdf)));
  const QString info = Tool("pdfinfo", {QString::fromStdString(pdf)});
  EXPECT_TRUE(info.contains(QRegularExpression(QString("Pages:\\s+%1\\n").arg(pages)))) << info.toStdString();

  // The texts: the well document and the panel on page 1, the channels on page 2.
  const QString page1 = Tool("pdftotext", {"-f", "1", "-l", "1", QString::fromStdString(pdf), "-"});
  for (const char* t : {"Информация о скважине", "Скважина: 17-Б", "Номер прибора:", "Заполнение памяти"})
    EXPECT_TRUE(page1.contains(Q(t))) << t << "\n" << page1.toStdString();
  const QString page2 = Tool("pdftotext", {"-f", "2", "-l", "2", QString::fromStdString(pdf), "-"});
  EXPECT_FALSE(page2.trimmed().isEmpty());

  // The first two pages as pictures: the screenshots of the report, and
  // the same drawing as the screen's recorded pictures played at that size.
  constexpr int kDpi = 60;
  const QString prefix = QString::fromStdString(dir.file("page"));
  Tool("pdftoppm", {"-r", QString::number(kDpi), "-f", "1", "-l", "2", "-png", QString::fromStdString(pdf), prefix});
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    // The tool pads the page number according to how many pages the document has, so the two-digit
    // name is tried first and the plain one after it.
    QImage printed(prefix + QString("-%1.png").arg(n, 2, 10, QChar('0')));
    if (printed.isNull()) printed.load(prefix + QString("-%1.png").arg(n));
    ASSERT_FALSE(printed.isNull());
    printed = printed.convertToFormat(QImage::Format_RGB32);
    {
      // Kept at 100 pixels per inch for a look at the report.
      Tool("pdftoppm", {"-r", "100", "-f", QString::number(n), "-l", QString::number(n), "-png", "-singlefile",
                       QString::fromStdString(pdf), QString::fromStdString(Out("print_report_page" + std::to_string(n)))});
    }
    QImage screen(printed.size(), QImage::Format_RGB32);
    screen.fill(Qt::white);
    {
      QPainter p(&screen);
      p.setRenderHint(QPainter::Antialiasing);
      // PaintPage draws in the printer's pixels. Scaling by 60 over its resolution puts the page
      // at the size of the printed image.
      p.scale(static_cast<double>(kDpi) / form->Printer().resolution(), static_cast<double>(kDpi) / form->Printer().resolution());
      form->PaintPage(p, n);
    }
    // Ink, block by block (2 mm squares): the same places are drawn on both.
    const int block = 5;
    int blocks = 0, agree = 0, inked = 0;
    for (int by = 0; by + block <= printed.height(); by += block)
      for (int bx = 0; bx + block <= printed.width(); bx += block) {
        int a = 0, b = 0;
        for (int y = by; y < by + block; ++y)
          for (int x = bx; x < bx + block; ++x) {
            a += qGray(printed.pixel(x, y)) < 200;
            b += qGray(screen.pixel(x, y)) < 200;
          }
        ++blocks;
        // Ink is counted on the printed page, and agreement means that both blocks have some or
        // both have none.
        inked += a > 0;
        agree += (a > 0) == (b > 0);
      }
    // At least a fiftieth of the blocks must hold ink, otherwise two blank pages would agree
    // perfectly and pass.
    EXPECT_GT(inked, blocks / 50);
    EXPECT_GT(agree, blocks * 97 / 100) << agree << " of " << blocks;
    if (n == 2) {
      // The graph's page must have coloured curves. Blue and red are added up, so either family is
      // enough.
      EXPECT_GT(CountCurvePixels(printed, true) + CountCurvePixels(printed, false), 200);
    }
  }
}

TEST_F(PrintPreviewGui, APrinterThatCannotStartSaysWhy) {
  SyntheticGraph g;
  Open(g.Input(25 * kMinute, 10 * kMinute));
  Trigger("PribcMi");
  // A folder that does not exist keeps the printer from starting at all, unlike the failure in the
  // middle of a job tested next.
  form->Printer().setOutputFileName(QString::fromStdString(dir.file("no/such/folder/x.pdf")));
  Trigger("PrintMi");
  const auto shown = notifier.messages();
  ASSERT_EQ(shown.size(), 1u);
  const MessageRequest& r = shown[0].request;
  EXPECT_EQ(r.caption, "Ошибка при печати");
  EXPECT_EQ(r.icon, MsgIcon::Warning);
  // The reason comes from outside the test's control, so only its presence is checked, not its
  // wording.
  EXPECT_FALSE(r.text.empty());
  EXPECT_FALSE(form->Printer().paintingActive());
}

TEST_F(PrintPreviewGui, AFailureMidPrintReleasesThePrinter) {
  SyntheticGraph g;
  auto printer = std::make_unique<FailingPrinter>();
  // The form takes over the printer. This pointer is kept to read the counter afterwards and is
  // valid as long as the form keeps that printer.
  FailingPrinter* failing = printer.get();
  failing->setOutputFileName(QString::fromStdString(dir.file("half.pdf")));
  Open(g.Input(25 * kMinute, 10 * kMinute), std::move(printer));
  Trigger("FGrAllMi");
  Trigger("GraphMi");
  Trigger("PrintMi");
  // One call means that the job stopped at page 2 of 4 and did not try the remaining pages.
  EXPECT_EQ(failing->pages, 1);  // stopped at the first failing page
  const auto shown = notifier.messages();
  ASSERT_EQ(shown.size(), 1u);
  const MessageRequest& r = shown[0].request;
  EXPECT_EQ(r.text, "Произошёл сбой в программе при выводе на печать");
  // The caption is built from the window's title at that moment, with page 2 shown as the graph's
  // first page.
  EXPECT_EQ(r.caption, "Страница № 2 из 4 - Настройка формы печати-Кворвел для Windows");
  EXPECT_EQ(r.icon, MsgIcon::Information);
  // The job has to be ended on the failure path too, or the printer would stay busy for a later
  // attempt.
  EXPECT_FALSE(failing->paintingActive());
}

TEST_F(PrintPreviewGui, TheQtPageSetupDialogSetsTheMargins) {
  // The window's own dialogs: the page setup at showing, answered like a user.
  SyntheticGraph g;
  // Built without Open, because no dialogs are set here and the form must bring up its own.
  form = std::make_unique<TPrintPreviewForm>(g.Input(25 * kMinute, 10 * kMinute));
  form->SetNotifier(&notifier);
  form->SetScreenDpi(96, 96);
  QString title;
  // Registered before show, since the dialog blocks once it is up and only this callback can close
  // it. Accepting it unchanged means that the margins must equal the printer's.
  auto answered = test::OnNextModal([&](QWidget* w) {
    title = w->windowTitle();
    if (auto* d = qobject_cast<QDialog*>(w)) d->accept();
  });
  form->show();
  // Polls for at most two seconds, 200 times 10 ms, and stops as soon as the dialog has been
  // answered.
  for (int i = 0; i < 200 && !*answered; ++i) QTest::qWait(10);
  ASSERT_TRUE(*answered);
  // The form copies the margins after the dialog returns, so the event loop gets a little more
  // time.
  QTest::qWait(20);
  const QMarginsF m = form->Printer().pageLayout().margins(QPageLayout::Millimeter);
  EXPECT_EQ(form->Margins().left, static_cast<int32_t>(std::lround(m.left() * 100)));
  EXPECT_EQ(form->Margins().bottom, static_cast<int32_t>(std::lround(m.bottom() * 100)));
  EXPECT_EQ(form->windowTitle(), Q("Страница № 1 из 1 - Настройка формы печати"));
}

// Dark pixels of an element's picture played at its screen size.
int Ink(const TPaintObject* e) {
  // An element without a picture counts as having no ink.
  if (!e->Picture()) return 0;
  // Played at a fixed 400 by 200, so the count does not depend on the zoom or on the element's own
  // size.
  const QImage img = Played(*e->Picture(), QSize(400, 200));
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 128;
  return n;
}

// Only the presence of the file decides whether InfoMi is enabled. What is in it decides whether
// anything is drawn: a cut-off document still shows its text, a foreign or empty one gives an
// element without ink.
TEST_F(PrintPreviewGui, WellDocumentsDamagedForeignOrMissing) {
  struct Case {
    const char* name;
    const char* content;  // null: no file
    bool enabled;
    bool ink;
  } cases[] = {
      {"good", R"({\rtf1\ansi \'d1\'ea\'e2\'e0\'e6\'e8\'ed\'e0\par})", true, true},
      {"cut", "{\\rtf1\\ansi\\ansicpg1251 \\'d1\\'ea\\'e2\\'e0 {\\b \\'e6\\'e8", true, true},
      {"foreign", "PK\x03\x04 not a document at all", true, false},
      {"empty", "", true, false},
      {"missing", nullptr, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The data file itself is never written; its name alone leads the form to the document of the
    // same stem.
    const std::string data = dir.file(std::string(c.name) + ".b3d");
    // Written in binary mode, so that the bytes of the foreign case arrive unchanged on platforms
    // that translate text.
    if (c.content) std::ofstream(dir.file(std::string(c.name) + ".rtf"), std::ios::binary) << c.content;
    SyntheticGraph g;
    PrintInput in = g.Input(10 * kMinute, 10 * kMinute);
    in.title = data;
    Open(std::move(in));
    EXPECT_EQ(Item("InfoMi")->isEnabled(), c.enabled);
    if (!c.enabled) continue;
    Trigger("InfoMi");
    TPaintObject* e = El("InfoMiObject");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Ink(e) > 0, c.ink);
    // Only the cases that begin as a real document must leave text in the editor, and the cut one
    // is among them.
    if (c.content && std::string(c.content).find("\\rtf1") != std::string::npos) {
      EXPECT_FALSE(form->findChild<QTextEdit*>("REd")->toPlainText().isEmpty());
    }
  }
}

}  // namespace
}  // namespace qv
