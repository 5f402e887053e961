/*
 * Connects the main window's processing commands to the graph window, its depth dialogs, the
 * table, the LAS export and the print layout. The workstation owns the channels and the depth log,
 * while the graph works on plain pointers to the channels, so depth channels are taken out of the
 * graph before the workstation deletes or rebuilds them. Requests travel through callbacks set in
 * BindDialogs: a dialog or the graph calls back here, the workstation's data changes, and
 * InstallDepth hands the result to the graph if it is open.
 */
#include "workstation/ui/graph_windows.h"

#include <QAction>

#include "common/filetime.h"
#include "depth/depth_import.h"
#include "depth/ui/depth_dialogs.h"
#include "export/ui/export_dlg.h"
#include "graph/ui/graph_form.h"
#include "graph/ui/print_preview_form.h"
#include "workstation/graph_depth.h"

namespace qv {

namespace {

// The pointers don't own the channels and are good only until the workstation replaces or deletes
// them. An empty slot stays null, so whoever takes the array must expect gaps.
std::array<TChanel*, kChannelCount> Pointers(DisplayChannels& channels) {
  std::array<TChanel*, kChannelCount> out{};
  for (int i = 0; i < kChannelCount; ++i) out[static_cast<size_t>(i)] = channels[static_cast<size_t>(i)].get();
  return out;
}

// Showing a window that is already visible doesn't bring it forward, so raising and activating are
// needed for a dialog hidden behind the graph.
void Front(QWidget* w) {
  w->show();
  w->raise();
  w->activateWindow();
}

}  // namespace

WorkstationWindows::WorkstationWindows(TLogoAppForm& main, CXQVLparams& params)
    : main_(main), params_(params), table_(params) {
  // The graph form comes first because the three dialogs are built on it, and BindDialogs needs
  // all four to exist.
  graph_ = std::make_unique<TGraphForm>(params);
  generator_ = new TGenDepthDlg(graph_.get());
  shift_ = new TDepOnGraForm(graph_.get());
  stretch_ = new TStrechDepthDlg(*ws().services.notifier, graph_.get());
  BindDialogs();
  main.SetProcessingWindows(this);
  // Jobs run from the graph window report in the main window's panels; the
  // graph window's bar follows them too.
  main.FollowProgress(graph_->progressPanel());
}

WorkstationWindows::~WorkstationWindows() {
  // The main window and the workstation can outlive this object, and both workstation hooks
  // capture it, so they are emptied before the graph form goes.
  main_.SetProcessingWindows(nullptr);
  Workstation& w = ws();
  w.releasingChannels = nullptr;
  w.channelsCalculated = nullptr;
}

void WorkstationWindows::BindDialogs() {
  graph_->makeTable = [this] { main_.TableAction(); };
  graph_->exportLas = [this](const GraphLasRequest& request) { ExportLas(request); };
  graph_->print = [this](const GraphPrintRequest& request) { Print(request); };
  graph_->generateDepth = [this] {
    // Filled only while hidden: asking again for an open dialog just brings it forward and keeps
    // what the user has typed.
    if (!generator_->isVisible()) generator_->Fill(graph_->Interval());
    Front(generator_);
  };
  graph_->stretchDepth = [this] {
    stretch_->SetNotifier(*ws().services.notifier);
    if (!stretch_->isVisible()) stretch_->Fill(graph_->Interval());
    Front(stretch_);
  };
  graph_->shiftDepth = [this] { Front(shift_); };
  graph_->viewChanged = [this](const GraphInterval& interval) {
    if (generator_->isVisible()) generator_->Fill(interval);
  };
  graph_->closed = [this] { shift_->close(); };

  generator_->generate = [this] { Generate(); };
  shift_->shift = [this](int64_t ms) { graph_->SetDepthShift(ms); };
  stretch_->currentInterval = [this] { return graph_->Interval(); };
  stretch_->stretch = [this](const StretchFields fields[4], bool dateFormat) { Stretch(fields, dateFormat); };
}

bool WorkstationWindows::GraphShown() { return graph_->isVisible(); }

void WorkstationWindows::RaiseGraph() { graph_->BringToFront(); }

// The orientation isn't taken from the second argument, since the main window has already stored
// it in the parameters. The hooks are set on each call, because a change of services gives the
// main window a new Workstation without them.
void WorkstationWindows::ShowGraph(Workstation& w, int) {
  graph_->SetServices(w.services);
  // A calculation while the graph is shown replaces the channels under it.
  w.releasingChannels = [this] { graph_->ReleaseChannels(); };
  // Nothing is passed on while the graph is hidden, because ShowGraph hands over all the channels
  // when it opens.
  w.channelsCalculated = [this] {
    if (!graph_->isVisible()) return;
    Workstation& now = ws();
    int64_t offset = 0;
    BuildGraphDepthChannels(now, offset);
    graph_->TakeChannels(Pointers(now.channels), now.timeStart, now.timeEnd);
  };

  int64_t offset = 0;
  EnableStretch(BuildGraphDepthChannels(w, offset));
  graph_->SetTitle(w.data.DataFileName);
  graph_->SetChannels(Pointers(w.channels));
  graph_->SetFullRange(w.timeStart, w.timeEnd);
  // Converts milliseconds to FILETIME ticks of 100 ns, so a reference time of 2 ms becomes 20,000.
  graph_->SetBaseTime(w.ReferenceTimeMs() * kFileTimeTicksPerMs);
  graph_->SetDepthReference(DepthReferenceOf(w.channels, offset));
  graph_->ShowGraph();
}

bool WorkstationWindows::TableShown() { return table_.Shown(); }

void WorkstationWindows::RaiseTable() { table_.Raise(); }

void WorkstationWindows::ShowTable(Workstation& w, bool useGraphRange) {
  // Asked from the graph window: exactly its view, without a new calculation.
  if (useGraphRange && graph_->isVisible())
    table_.Show(w, graph_->View().ViewBegin(), graph_->View().ViewEnd());
  else
    table_.Show(w);
}

void WorkstationWindows::ExportLas(const GraphLasRequest& request) {
  LasSource source;
  // Gaps in the graph's channel list are dropped, so the export source holds no null pointers.
  for (const TChanel* ch : request.channels)
    if (ch) source.channels.push_back(ch);
  source.intervalStart = request.viewBegin;
  source.intervalEnd = request.viewEnd;
  source.graphStartMs = request.baseTimeMs;
  source.depthOffset = request.depthReference;
  source.depthShift = request.depthShift;
  TExportDlg dlg(params_, graph_.get());
  dlg.SetNotifier(ws().services.notifier);
  dlg.SetInputs(source, request.fileName);
  dlg.exec();
}

void WorkstationWindows::Print(const GraphPrintRequest& request) {
  PrintInput input;
  input.title = request.title;
  input.full = {request.fullBegin, request.fullEnd};
  input.vertical = params_.GraphData.kind == GraphData::kVertical;
  input.settings = &params_;
  // Tracks are indexed from 0 in the request but numbered from 1 in the layout: index 2 becomes
  // track 3.
  for (int n = 0; n < 3; ++n)
    input.tracks.push_back({request.tracks[static_cast<size_t>(n)], n + 1, request.weights[static_cast<size_t>(n)]});
  input.panel = PanelTexts(ws().panel);
  TPrintPreviewForm layout(std::move(input), graph_.get());
  layout.SetNotifier(ws().services.notifier);
  layout.exec();
}

void WorkstationWindows::CloseAll() {
  table_.Close();
  // The casts give the three dialog types one common type for the list. A QPointer turns null when
  // its dialog has been deleted, hence the check.
  for (QWidget* d : {static_cast<QWidget*>(generator_.data()), static_cast<QWidget*>(shift_.data()),
                     static_cast<QWidget*>(stretch_.data())})
    if (d) d->close();
  if (graph_->isVisible()) graph_->close();
}

void WorkstationWindows::InstallDepth(int64_t offset) {
  // With the graph closed the channels simply stay in the workstation, and the next ShowGraph
  // passes them on.
  if (!graph_->isVisible()) return;
  Workstation& w = ws();
  std::vector<TChanel*> depth;
  for (int pos : {kPosSpeed, kPosDepth, kPosMagneticMarks})
    if (w.channels[static_cast<size_t>(pos)]) depth.push_back(w.channels[static_cast<size_t>(pos)].get());
  graph_->InstallDepthChannels(depth, DepthReferenceOf(w.channels, offset));
}

void WorkstationWindows::Generate() {
  // The generation deletes the depth channels first, whatever comes of it.
  graph_->RemoveDepthChannels();
  int64_t offset = 0;
  if (GenerateGraphDepth(ws(), generator_->Request(), offset)) InstallDepth(offset);
}

void WorkstationWindows::Stretch(const StretchFields fields[4], bool dateFormat) {
  Workstation& w = ws();
  // A refused stretch returns before anything is touched, so the graph keeps its present depth.
  // After that the order matters: the graph lets go of the depth channels, the workstation deletes
  // them, and new ones are built from the stretched log.
  if (!StretchFromFields(w.depthLog, fields, dateFormat, GraphStartMs(w), *w.services.notifier)) return;
  graph_->RemoveDepthChannels();
  DeleteDepthChannels(w);
  int64_t offset = 0;
  BuildGraphDepthChannels(w, offset);
  InstallDepth(offset);
  EnableSaveDepth(true);
}

void WorkstationWindows::ImportDepth() {
  Workstation& w = ws();
  const DepthImportResult r = qv::ImportDepth(w.depthLog, params_, w.services);
  // A cancelled import keeps the old depth. Every other outcome, a failed one included, removes
  // the old depth channels, and only a loaded log goes on to be shown.
  if (r.outcome != DepthImportOutcome::Cancelled) {
    EnableSaveDepth(false);
    graph_->RemoveDepthChannels();
    DeleteDepthChannels(w);
  }
  EnableStretch(!w.depthLog.empty());
  if (r.outcome != DepthImportOutcome::Loaded) return;
  shift_->ResetField();
  // An open graph shows the imported depth at once.
  int64_t offset = 0;
  // The channels are built here only for an open graph; otherwise ShowGraph builds them from the
  // log when it opens.
  if (graph_->isVisible() && BuildGraphDepthChannels(w, offset)) InstallDepth(offset);
}

void WorkstationWindows::SaveDepth() { qv::SaveDepth(ws().depthLog, params_, ws().services); }

// The action is found by the object name that the main window gives it, so a renamed item would
// silently stop following the depth log.
void WorkstationWindows::EnableSaveDepth(bool on) {
  if (QAction* a = main_.findChild<QAction*>("FileSaveDepMi")) a->setEnabled(on);
}

void WorkstationWindows::EnableStretch(bool on) {
  if (QAction* a = graph_->findChild<QAction*>("DepthStrechMi")) a->setEnabled(on);
}

}  // namespace qv
