#pragma once
// The one table window of the workstation: created on first use, reused
// while it exists and brought to the front when shown; closing destroys it
// and the next opening makes a new one.
#include <QPointer>
#include <array>
#include <cstdint>
#include <string>

#include "export/ui/table_form.h"

namespace qv {

class TableWindowOpener {
 public:
  explicit TableWindowOpener(CXQVLparams& params) : params_(params) {}
  ~TableWindowOpener();
  TableWindowOpener(const TableWindowOpener&) = delete;
  TableWindowOpener& operator=(const TableWindowOpener&) = delete;

  // Services handed to every window made from now on (tests).
  void SetServices(Notifier* notifier, FileDialogs* dialogs);
  bool Shown() const;
  void Raise();
  // The table of the channels over [start, end) ms from the data start; its
  // save dialog proposes `suggestedName`.
  TTableForm* Show(const std::array<const TChanel*, kChannelCount>& channels, int64_t start, int64_t end,
                   const std::string& suggestedName);
  void Close();
  TTableForm* form() const { return form_ && !form_->closing() ? form_.data() : nullptr; }

 private:
  CXQVLparams& params_;
  QPointer<TTableForm> form_;
  Notifier* notifier_ = nullptr;
  FileDialogs* dialogs_ = nullptr;
};

}  // namespace qv
