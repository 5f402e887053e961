/*
 * Turns the raw characteristics and status records of a data set into the texts the main window
 * shows. Each Show function decodes the records of its own model into a fresh InstrumentPanel and
 * fills its maps, list and flags, so nothing carries over between calls. Most values pass through
 * WithPrefix, which puts the form caption in front of them. A calibration table that is null or
 * reports an error counts as absent, and the labels that need it are not set. PanelTexts flattens
 * a filled panel for printing and falls back on the form captions for labels left unset.
 */
#include "instrument/panel_texts.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include "common/text.h"
#include "instrument/third_model.h"
#include "instrument/first_model.h"
#include "instrument/instructions.h"
#include "instrument/second_model.h"

namespace qv {

namespace {

struct FormLabel {
  const char* name;
  const char* caption;
};
// The first colon in a caption is where WithPrefix cuts. The text behind it in KSAlbl is printed
// as it stands when a panel does not set that label.
constexpr FormLabel kFormLabels[] = {
    {"nplbl", "Номер прибора:"},        {"vilbl", "Исполнение:"},
    {"dilbl", "Дата изготовления:"},     {"oplbl", "Объем памяти:"},
    {"tdlbl", "Тип датчика:"},           {"ndlbl", "Номер датчика:"},
    {"dplbl", "Диапазон P:"},            {"dtlbl", "Диапазон T:"},
    {"KSAlbl", "Аппаратура: КВЕР-Б1/2/3"}, {"zplbl", "Заполнение памяти:"},
    {"vvlbl", "Время включения:"},       {"BatVlbl", "Напряжение батареи:"},
    {"PribCurTimelbl", "Время в приборе:"}, {"Label2", "Состояние прибора"},
};

// Fixed notation with a point, whatever the locale.
std::string Fixed(double v, int decimals) {
  // A NaN or an infinity becomes zero with the requested decimals, so neither can reach a label as
  // text.
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  // A very large double needs hundreds of digits in fixed notation. When they do not fit the
  // buffer, the result is a bare "0" without decimals.
  if (res.ec != std::errc()) return "0";
  return std::string(buf, res.ptr);
}

std::string N(long long v) { return std::to_string(v); }

// The form caption up to and including its first colon, " " and the value.
std::string WithPrefix(const std::string& objectName, const std::string& value) {
  // For "nplbl" and "15" the result is "Номер прибора: 15". A caption without a colon is kept
  // whole, and an unknown name gives an empty caption, so the result then begins with the blank.
  std::string caption = PanelFormCaption(objectName);
  const size_t colon = caption.find(':');
  if (colon != std::string::npos) caption.resize(colon + 1);
  return caption + " " + value;
}

std::string DateText(int day, int month, int year) {
  return N(day) + "-" + (month < 10 ? "0" : "") + N(month) + "-" + N(year);
}

// Day and hour stay unpadded while month, minute and second take two digits: hour 7, minute 4,
// second 9 end the text as "7:04:09".
std::string DateTimeText(int day, int month, int year, int hour, int minute, int second) {
  return N(day) + "-" + ZeroPadded(month, 2) + "-" + N(year) + " " + N(hour) + ":" + ZeroPadded(minute, 2) + ":" +
         ZeroPadded(second, 2);
}

std::string DateTimeText(const CivilTime& t) {
  return DateTimeText(t.day, t.month, t.year, t.hour, t.minute, t.second);
}

std::string RangeText(const CalibrationRanges& r) {
  return "от " + Fixed(r.tMin, 2) + " до " + Fixed(r.tMax, 2) + " °C";
}

std::string ItemText(const InstructionText& t) {
  std::string text = t.mode;
  if (!t.channels.empty()) text += " Вкл. каналы: " + t.channels;
  return text;
}

std::string Caption(int index, bool finished, bool inProgress) {
  // The index is 0-based and the finished mark wins over the running one: index 2 gives "+3" when
  // finished, even if it is also the current instruction.
  return std::string(finished ? "+" : inProgress ? ">" : "") + N(index + 1);
}

// Hints that belong to the third model only; other models clear them.
void ClearThirdModelHints(InstrumentPanel& panel) {
  panel.hints["nplbl"] = "";
  panel.hints["zplbl"] = "";
  panel.hints["PribCurTimelbl"] = "";
  panel.hints["Label2"] = "";
  // Stored as an empty text rather than left out, because a label missing from the map keeps what
  // the window showed before.
  panel.labels["FlashStatelbl"] = "";
}

}  // namespace

std::string PanelFormCaption(const std::string& objectName) {
  for (const auto& l : kFormLabels)
    if (objectName == l.name) return l.caption;
  return {};
}

InstrumentPanel ShowThirdModel(std::span<const uint8_t> charBuf, std::span<const uint8_t> statusBuf,
                               const CTable* table) {
  InstrumentPanel panel;
  const InstrumentId id = DecodeCharacteristics(charBuf);
  panel.wellheadGauge = false;
  panel.turnOffEnabled = id.version > 4;

  panel.labels["nplbl"] = WithPrefix("nplbl", N(id.number));
  panel.hints["nplbl"] = "версия микрокода: " + N(id.version) + "." + N(id.firmwareRelease) + "." + N(id.firmwareBuild);
  panel.labels["dilbl"] = WithPrefix("dilbl", DateText(id.day, id.month, id.year));

  const uint16_t ch = id.channels;
  auto bit = [&](int b) { return (ch & (1u << b)) != 0; };
  // Counts measured parameters, not bits. Bits 2 and 7 do not count, bit 8 counts only together
  // with bit 12, and bit 12 stands for seven. Bits 0, 1 and 2 give 3 - 1 = 2; bits 0, 1 and 12
  // give 3 + 6 = 9.
  int s = std::popcount(ch);
  if (bit(8) && !bit(12)) --s;
  if (bit(7)) --s;
  if (bit(2)) --s;
  if (bit(12)) s += 6;

  // This word stays for versions above 6, for a count of zero and for a single parameter that is
  // not bit 0.
  std::string design = "неизвестный";
  if (id.version <= 6) {
    if (s > 1) {
      design = bit(0) ? std::string("комплекс") + (bit(12) ? "-шумомер" : "") : std::string("модуль привязки");
      // The count cannot pass 20 (at most 14 counted bits plus 6), so testing for 2 to 4 is enough
      // to pick the Russian ending; 22 and the like do not arise.
      design += "," + N(s) + " парамет" + ((s >= 2 && s <= 4) ? "ра" : "ров");
    } else if (s == 1 && bit(0)) {
      design = std::string(id.memoryMode == kMemoryFastGauge ? "быстрый " : "") + "манометр";
    }
    if (id.memoryMode == kMemoryRing) {
      design = "устьевой " + design;
      panel.wellheadGauge = true;
    }
  }
  panel.labels["vilbl"] = WithPrefix("vilbl", design);

  // Memory capacity in measurement points.
  const long long bs = id.blockSize, bc = id.blockCount;
  // Bytes left for points: each block loses 10 or 6 bytes, and from version 3 on each instruction
  // slot takes another 4. With version 2, build 3 and 1000 blocks of 256 bytes this is 250 * 1000
  // = 250000.
  const long long o = (bs - (id.firmwareBuild >= 4 ? 10 : 6)) * bc - (id.version >= 3 ? 4LL * id.instructionSlots : 0);
  std::string capacity;
  if (s == 1) {
    if (id.memoryMode == kMemoryFastGauge) capacity = N(((bs - 8) * bc / 3033) * 1000) + "-";
    capacity += N((o / 5000) * 1000) + " точек";
  } else if (s > 1 && bit(0)) {
    // The range runs from 2s + 3 bytes a point to 5 bytes a point, both rounded down to thousands.
    // For 250000 bytes and s = 2 it is "35000—50000 точек".
    capacity = N((o / (2 * s + 3) / 1000) * 1000) + "—" + N((o / 5000) * 1000) + " точек";
  } else if (s > 1) {
    capacity = N((o / ((2 * s + 1) * 1000)) * 1000) + "—" + N((o / 3000) * 1000) + " точек";
  }
  panel.labels["oplbl"] = WithPrefix("oplbl", capacity);

  panel.labels["tdlbl"] = WithPrefix("tdlbl", (id.sensorLetterP ? "P" : "D") + N(id.sensorType));
  panel.labels["ndlbl"] = WithPrefix("ndlbl", N(id.sensorNumber));
  panel.labels["KSAlbl"] =
      "Аппаратура: " + id.modelName + " " + "—" + " " + N(id.designFigure) + "/" + N(id.pressureRange);

  panel.labels["dplbl"] = WithPrefix("dplbl", "от 0 до " + N(id.pressureRange) + " МПа");
  // From here on a faulty table is the same as none, and the status is decoded without it too.
  const CTable* usable = (table && !table->HasError()) ? table : nullptr;
  if (usable) panel.labels["dtlbl"] = WithPrefix("dtlbl", RangeText(usable->Ranges()));

  const InstrumentStatus st = DecodeStatus(statusBuf, id, usable);
  panel.labels["vvlbl"] = WithPrefix("vvlbl", DateTimeText(st.switchOnTime));

  const double fill = MemoryFillPercent(id, st);
  // Built without WithPrefix because the wording depends on the memory mode: for a ring the
  // percentage is the place the ring has reached, not how full the memory is.
  panel.labels["zplbl"] =
      std::string(id.memoryMode == kMemoryRing ? "Кольцо памяти в точке" : "Заполнение памяти") + " " + Fixed(fill, 2) + "%";

  if (usable) {
    // The converter takes the eighth last value shifted down by 8 bits, and its result is in
    // hundredths of a volt: 372 shows as "3.7 В".
    const int hundredths = usable->SupplyVoltage(st.lastValues[7] >> 8);
    panel.labels["BatVlbl"] = WithPrefix("BatVlbl", Fixed(hundredths / 100.0, 1) + " " + "В");
  }
  panel.visible["BatVlbl"] = true;
  panel.labels["PribCurTimelbl"] = WithPrefix("PribCurTimelbl", DateTimeText(st.instrumentTime));
  panel.visible["PribCurTimelbl"] = true;
  panel.hints["PribCurTimelbl"] = id.version >= 3 ? N(st.auxCounter) : "";

  panel.labels["FlashStatelbl"] = "";
  // All alarms share one hint. A supply loss and two hangs read "Зафиксировано пропадание питания,
  // число зависаний программы: 2"; without alarms the hint is empty.
  std::string alarms;
  auto add = [&](const std::string& a) { alarms += (alarms.empty() ? "" : ", ") + a; };
  if (st.supplyLoss) add("пропадание питания");
  if (st.processorReset) add("сброс процессора");
  if (st.hangCount > 0) add("число зависаний программы: " + N(st.hangCount));
  panel.hints["Label2"] = alarms.empty() ? "" : "Зафиксировано " + alarms;
  // The mask keeps one byte, so the hex text has exactly two digits.
  panel.hints["zplbl"] = "Указатель стека процессора=" + Format("%02X", st.stackPointer & 0xFF) + "H";

  panel.listTitle = "Инструкции.";
  if (!st.batteryGood) panel.listTitle += " Низкое напряжение батареи - измерения остановлены !";
  panel.listEnabled = st.instructionCount > 0;
  for (int i = 0; i < st.instructionCount; ++i) {
    const InstructionText t = TInstrTxt(st.instructions[i]);
    // The finished mark comes from the instruction itself, the running mark from the index in the
    // status. An index outside the list marks no line.
    panel.items.push_back({Caption(i, t.finished, i == st.currentInstruction), ItemText(t)});
  }
  return panel;
}

InstrumentPanel ShowSecondModel(std::span<const uint8_t> charBuf, std::span<const uint8_t> statusBuf,
                                const CTable* table, bool extStatus) {
  InstrumentPanel panel;
  ClearThirdModelHints(panel);
  const SecondModelId id = DecodeSecondModelId(charBuf);
  panel.turnOffEnabled = false;
  panel.labels["nplbl"] = WithPrefix("nplbl", N(id.number));
  panel.labels["dilbl"] = WithPrefix("dilbl", DateText(id.day, id.month, id.year));
  panel.labels["vilbl"] = WithPrefix("vilbl", id.complex ? "комплексный" : "манометр");
  const long long kib = id.memoryKiB;
  // Both ends leave out 8 KiB, then count 10 bytes and 4 bytes a point. For 512 KiB that is
  // "51609—129024 точек".
  panel.labels["oplbl"] = WithPrefix("oplbl", N(((kib - 8) * 1024) / 10) + "—" + N(kib * 256 - 2048) + " точек");
  panel.labels["tdlbl"] = WithPrefix("tdlbl", (id.sensorLetterP ? "P" : "D") + N(id.sensorType));
  panel.labels["ndlbl"] = WithPrefix("ndlbl", N(id.sensorNumber));
  panel.labels["KSAlbl"] = std::string("Аппаратура: ") + "КВЕР-Б2-36" + " " + "—" + " " + N(id.designFigure) + "/" +
                           N(id.pressureRange) + " \"ВЕЛДА\"";
  panel.labels["dplbl"] = WithPrefix("dplbl", "от 0 до " + N(id.pressureRange) + " МПа");
  const CTable* usable = (table && !table->HasError()) ? table : nullptr;
  if (usable) panel.labels["dtlbl"] = WithPrefix("dtlbl", RangeText(usable->Ranges()));

  SecondModelStatus st = DecodeSecondModelStatus(statusBuf, usable);
  panel.labels["vvlbl"] = WithPrefix("vvlbl", DateTimeText(st.day, st.month, st.year, st.hour, st.minute, st.second));

  // Must come before the fill and the address text below, since both read currentAddress from this
  // status.
  LimitCurrentAddress(st, id);
  const double memory = static_cast<double>(id.memoryKiB) * 1024;
  // A linear address below 40960 counts as an empty memory instead of a negative fill. With 512
  // KiB, address 172032 leaves 131072 used bytes, which is 25.00%.
  const double used = std::max<double>(0, static_cast<double>(LinearAddress(st.currentAddress)) - 40960.0);
  const double fill = memory > 0 ? used * 100 / memory : 0;
  std::string zp = Fixed(fill, 2) + "%";
  panel.visible["BatVlbl"] = false;
  panel.visible["PribCurTimelbl"] = false;
  if (extStatus) {
    zp += "(" + Format("%06X", st.currentAddress & 0xFFFFFF) + "H" + ")";
    const int64_t t = st.operatingTime;
    // Days are not wrapped: 93784 seconds read "1д.2ч.3м.4c.".
    panel.listTitle = "Инструкция прибору. Наработка прибора: " + N(t / 86400) + "д." + N(t % 86400 / 3600) + "ч." +
                      N(t % 3600 / 60) + "м." + N(t % 60) + "c.";
  } else {
    panel.listTitle = "Инструкция прибору.";
  }
  panel.labels["zplbl"] = WithPrefix("zplbl", zp);

  panel.listEnabled = st.count >= 1;
  // The slot limit ends the loop inside the instruction array when the count in the record is
  // larger.
  for (int i = 0; i < st.count && i < kSecondModelSlots; ++i) {
    const InstructionText t = TInstrTxt(st.instructions[i]);
    panel.items.push_back({Caption(i, t.finished, i == st.runningIndex), ItemText(t)});
  }
  return panel;
}

InstrumentPanel ShowFirstModel(std::span<const uint8_t> charBuf, std::span<const uint8_t> statusBuf,
                               const CTable* table, int64_t nowLocalMs) {
  InstrumentPanel panel;
  ClearThirdModelHints(panel);
  const FirstModelId id = DecodeFirstModelId(charBuf);
  panel.turnOffEnabled = false;
  panel.labels["nplbl"] = WithPrefix("nplbl", id.numberText);
  panel.labels["dilbl"] = WithPrefix("dilbl", id.dateText);
  panel.labels["vilbl"] = WithPrefix("vilbl", "манометр");
  // The point count is a quarter of the memory size, less 8 for numbers above 999 and less 2 for
  // the others: 65536 gives 16376 or 16382.
  panel.labels["oplbl"] = WithPrefix("oplbl", N(static_cast<long long>(id.memory / 4) - (id.number > 999 ? 8 : 2)));
  panel.labels["tdlbl"] = WithPrefix("tdlbl", id.sensorTypeText);
  panel.labels["ndlbl"] = WithPrefix("ndlbl", id.sensorNumberText);
  panel.labels["KSAlbl"] = std::string("Аппаратура: ") + "КВЕР-Б1-36" + " " + "—" + " " + "80/60";
  // This model takes its pressure range from the calibration table, unlike the other two, so
  // without a table both range labels stay unset.
  if (table && !table->HasError()) {
    const CalibrationRanges r = table->Ranges();
    panel.labels["dplbl"] = WithPrefix("dplbl", "от 0 до " + Fixed(r.maxPressure, 2) + " МПа");
    panel.labels["dtlbl"] = WithPrefix("dtlbl", RangeText(r));
  }

  const QUORVELSTAT st = DecodeFirstModelStatus(statusBuf, charBuf, nowLocalMs);
  panel.visible["BatVlbl"] = false;
  panel.visible["PribCurTimelbl"] = false;
  panel.labels["vvlbl"] = WithPrefix("vvlbl", st.startDateText + " " + st.startTimeText);
  // Numbers below 1000 get a word instead of a percentage. For the others the fill is in
  // hundredths of a percent: 1234 shows as "12.34%".
  panel.labels["zplbl"] = WithPrefix("zplbl", id.number < 1000 ? "неопределимо" : Fixed(st.fill / 100.0, 2) + "%");

  panel.listTitle = "Информация о работе прибора";
  panel.listEnabled = true;
  panel.items.push_back({"1", "Состояние: " + st.stateText});
  panel.items.push_back({"2", "Интервал регистрации: " + st.intervalText});
  // The third line names what starts the measurement: the end of the delay
  // for a start by time, the threshold for a start by pressure.
  std::string third;
  if (st.kind == 1) third = "Задержка по времени: до " + st.delayEndText;
  if (st.kind == 2) third = "Порог по давлению: " + N(st.threshold) + " МПа";
  // Any other kind adds no third line, so the list then has two items.
  if (!third.empty()) panel.items.push_back({"3", third});
  return panel;
}

PanelPrint PanelTexts(const InstrumentPanel& panel) {
  PanelPrint out;
  auto label = [&](const char* name) {
    // A label missing from the map prints its form caption, while one set to an empty text prints
    // an empty line.
    auto it = panel.labels.find(name);
    return it != panel.labels.end() ? it->second : PanelFormCaption(name);
  };
  for (const char* name : {"KSAlbl", "nplbl", "vilbl", "dilbl", "oplbl", "tdlbl", "ndlbl", "dplbl", "dtlbl"})
    out.characteristics += label(name) + "\n";
  // Battery voltage, instrument time, hints and the list title do not go into the print.
  out.state = label("zplbl") + "\n" + label("vvlbl") + "\n" + "Инструкции:\n";
  for (const auto& item : panel.items) out.state += item.caption + "   " + item.text + "\n";
  out.itemCount = static_cast<int>(panel.items.size());
  return out;
}

}  // namespace qv
