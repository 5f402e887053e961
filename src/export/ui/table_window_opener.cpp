/*
 * Holds the table window through a pointer that turns null once the window is destroyed. Show
 * makes a window when form() yields none and gives it the stored services before its inputs, then
 * shows and raises it.
 */
#include "export/ui/table_window_opener.h"

namespace qv {

TableWindowOpener::~TableWindowOpener() {
  // A window still saving stops at its next progress step and goes then.
  if (form_ && !form_->saving()) delete form_.data();
  else Close();
}

void TableWindowOpener::SetServices(Notifier* notifier, FileDialogs* dialogs) {
  notifier_ = notifier;
  dialogs_ = dialogs;
  if (form_) form_->SetServices(notifier, dialogs);
}

bool TableWindowOpener::Shown() const { return form() && form()->isVisible(); }

void TableWindowOpener::Raise() {
  TTableForm* f = form();
  if (!f) return;
  if (f->isMinimized()) f->showNormal();
  f->raise();
  f->activateWindow();
}

TTableForm* TableWindowOpener::Show(const std::array<const TChanel*, kChannelCount>& channels, int64_t start,
                                    int64_t end, const std::string& suggestedName) {
  // A window still closing counts as absent here, so form_ moves on to a new one.
  if (!form()) {
    form_ = new TTableForm(params_);
    form_->SetServices(notifier_, dialogs_);
  }
  form_->SetInputs(channels, start, end, suggestedName);
  form_->show();
  Raise();
  return form_;
}

void TableWindowOpener::Close() {
  if (form_) form_->close();
}

}  // namespace qv
