#pragma once
// The list that the instruction list dialog ("Настройка режима работы
// прибора") edits in place: the instructions of a third-model or a
// second-model instrument, the selected item, and the rules of the list's
// buttons. The dialog shows Items() and asks the editor for new entries.
#include <optional>
#include <string>
#include <vector>

#include "common/services.h"
#include "instrument/second_model.h"
#include "instrument/third_model.h"

namespace qv {

struct ListItem {
  std::string caption;  // 1-based number
  std::string text;     // mode text, and " Вкл. каналы:" + channels when there are any
};

class InstructionList {
 public:
  // The leading valid instructions of a decoded status.
  static InstructionList Third(const InstrumentStatus& status, const InstrumentId& id);
  static InstructionList Second(const SecondModelStatus& status);

  bool secondModel() const { return second_; }
  int capacity() const { return capacity_; }
  int size() const { return static_cast<int>(second_ ? secondList.size() : thirdList.size()); }
  bool empty() const { return size() == 0; }
  bool full() const { return size() >= capacity_; }
  bool HasSelection() const { return selected >= 0 && selected < size(); }

  std::vector<ListItem> Items() const;
  // Flags of each instruction, for the memory-full question.
  std::vector<uint8_t> Flags() const;

  // The state of the dialog's controls.
  bool ItemButtonsEnabled() const { return !empty() && HasSelection(); }  // DelBtn, EditBtn, UpBtn, DnBtn
  bool SetupEnabled(bool identified) const { return !empty() && identified; }
  std::string SelectionText() const;  // INumlbl: "Выбрана инструкция №N", empty without a selection

  // The operations. Each returns the beep to give instead, if any.
  // The instruction the editor starts from when adding: the last one, or none (flags 0xFF).
  InstructionRecord AddStartThird() const;
  SecondModelInstruction AddStartSecond() const;
  std::optional<BeepKind> CanAdd() const;
  void Append(const InstructionRecord& rec, bool askedRing);
  void Append(const SecondModelInstruction& ins);
  // Edit: false with no beep on an empty list; a warning beep without a selection.
  std::optional<BeepKind> CanEdit(bool* nothing) const;
  void Replace(const InstructionRecord& rec, bool askedRing);
  void Replace(const SecondModelInstruction& ins);
  std::optional<BeepKind> Delete();
  std::optional<BeepKind> Move(int step);  // -1 up, +1 down
  // A whole new third-model list (a mission file): the selection goes.
  void SetThird(std::vector<InstructionRecord> list, std::vector<bool> askedRing);

  std::vector<InstructionRecord> thirdList;
  std::vector<bool> askedRing;  // per third-model instruction, for the plan check
  std::vector<SecondModelInstruction> secondList;
  int selected = -1;

 private:
  bool second_ = false;
  int capacity_ = 0;
};

}  // namespace qv
