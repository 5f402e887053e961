#include "instrument/instruction_list.h"

#include <algorithm>
#include <utility>

#include "instrument/instructions.h"
#include "instrument/programming.h"

namespace qv {

InstructionList InstructionList::Third(const InstrumentStatus& status, const InstrumentId& id) {
  InstructionList l;
  l.capacity_ = InstructionCapacity(id);
  const int n = std::clamp(status.instructionCount, 0, kMaxInstructions);
  l.thirdList.assign(status.instructions.begin(), status.instructions.begin() + n);
  if (static_cast<int>(l.thirdList.size()) > l.capacity_) l.thirdList.resize(static_cast<size_t>(l.capacity_));
  for (const InstructionRecord& r : l.thirdList) l.askedRing.push_back(r.flags == 0);
  if (status.currentInstruction >= 0 && status.currentInstruction < l.size()) l.selected = status.currentInstruction;
  return l;
}

InstructionList InstructionList::Second(const SecondModelStatus& status) {
  InstructionList l;
  l.second_ = true;
  l.capacity_ = kSecondModelSlots;
  for (const SecondModelInstruction& ins : status.instructions)
    if (ins.flags != 0xFF && static_cast<int>(l.secondList.size()) < status.count) l.secondList.push_back(ins);
  return l;
}

std::vector<ListItem> InstructionList::Items() const {
  std::vector<ListItem> items;
  for (int i = 0; i < size(); ++i) {
    const InstructionText t = second_ ? TInstrTxt(secondList[static_cast<size_t>(i)])
                                      : TInstrTxt(thirdList[static_cast<size_t>(i)]);
    ListItem item;
    item.caption = std::to_string(i + 1);
    item.text = t.mode;
    if (!t.channels.empty()) item.text += " Вкл. каналы:" + t.channels;
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<uint8_t> InstructionList::Flags() const {
  std::vector<uint8_t> flags;
  if (second_)
    for (const auto& i : secondList) flags.push_back(i.flags);
  else
    for (const auto& r : thirdList) flags.push_back(r.flags);
  return flags;
}

std::string InstructionList::SelectionText() const {
  return HasSelection() ? "Выбрана инструкция №" + std::to_string(selected + 1) : std::string();
}

InstructionRecord InstructionList::AddStartThird() const {
  return thirdList.empty() ? InstructionRecord{} : thirdList.back();
}

SecondModelInstruction InstructionList::AddStartSecond() const {
  return secondList.empty() ? SecondModelInstruction{} : secondList.back();
}

std::optional<BeepKind> InstructionList::CanAdd() const {
  if (full()) return BeepKind::Error;
  return std::nullopt;
}

void InstructionList::Append(const InstructionRecord& rec, bool ring) {
  thirdList.push_back(rec);
  askedRing.push_back(ring);
  selected = size() - 1;
}

void InstructionList::Append(const SecondModelInstruction& ins) {
  secondList.push_back(ins);
  selected = size() - 1;
}

std::optional<BeepKind> InstructionList::CanEdit(bool* nothing) const {
  *nothing = empty();
  if (empty()) return std::nullopt;
  if (!HasSelection()) {
    *nothing = true;
    return BeepKind::Exclamation;
  }
  return std::nullopt;
}

void InstructionList::Replace(const InstructionRecord& rec, bool ring) {
  if (!HasSelection() || second_) return;
  thirdList[static_cast<size_t>(selected)] = rec;
  askedRing[static_cast<size_t>(selected)] = ring;
}

void InstructionList::Replace(const SecondModelInstruction& ins) {
  if (!HasSelection() || !second_) return;
  secondList[static_cast<size_t>(selected)] = ins;
}

std::optional<BeepKind> InstructionList::Delete() {
  if (empty()) return std::nullopt;
  if (!HasSelection()) return BeepKind::Exclamation;
  const auto at = static_cast<size_t>(selected);
  if (second_) {
    secondList.erase(secondList.begin() + static_cast<long>(at));
  } else {
    thirdList.erase(thirdList.begin() + static_cast<long>(at));
    askedRing.erase(askedRing.begin() + static_cast<long>(at));
  }
  selected = empty() ? -1 : std::min(selected, size() - 1);
  return std::nullopt;
}

std::optional<BeepKind> InstructionList::Move(int step) {
  if (empty()) return std::nullopt;
  if (!HasSelection()) return BeepKind::Exclamation;
  const int to = selected + step;
  if (to < 0 || to >= size()) return std::nullopt;
  if (second_) {
    std::swap(secondList[static_cast<size_t>(selected)], secondList[static_cast<size_t>(to)]);
  } else {
    std::swap(thirdList[static_cast<size_t>(selected)], thirdList[static_cast<size_t>(to)]);
    const bool a = askedRing[static_cast<size_t>(selected)];
    askedRing[static_cast<size_t>(selected)] = askedRing[static_cast<size_t>(to)];
    askedRing[static_cast<size_t>(to)] = a;
  }
  selected = to;
  return std::nullopt;
}

void InstructionList::SetThird(std::vector<InstructionRecord> list, std::vector<bool> ring) {
  thirdList = std::move(list);
  askedRing = std::move(ring);
  askedRing.resize(thirdList.size(), false);
  selected = -1;
}

}  // namespace qv
