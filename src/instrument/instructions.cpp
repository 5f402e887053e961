#include "instrument/instructions.h"

#include <algorithm>

#include "common/binary.h"
#include "common/text.h"
#include "calibration/calibration_table.h"

namespace qv {

namespace {

bool Has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

std::string IntervalTooLong(const char* channel, int limit) {
  return std::string("Интервал измерения по каналу ") + channel + " не может превышать " + std::to_string(limit) +
         " секунд";
}

// Short names in the order they are listed; the "a" and "c" of ",Рacх." are Latin.
struct ChannelName {
  int bit;
  const char* name;
};
constexpr ChannelName kChannelNames[] = {
    {0, "P"},     {1, ",Т"},   {3, ",РИСТ"},  {4, ",Влаг."}, {2, ",СТИ"},
    {13, ",ЛМ"}, {15, ",Рacх."}, {14, ",ГК"}, {12, ",Шум."},
};

bool Fractional(uint16_t period) { return (period & 0xFF00) == 0xFF00; }

}  // namespace

std::string ChannelsText(uint16_t channelSet) {
  std::string text;
  for (const auto& c : kChannelNames)
    if (channelSet & (1u << c.bit)) text += c.name;
  if (!text.empty() && text[0] == ',') text.erase(0, 1);
  return text;
}

InstructionBuild BuildInstruction(const std::string& modeName, long long value, int pressureInterval,
                                  const std::array<int, 4>& channelIntervals, int noiseMode,
                                  uint16_t channelSet, const InstrumentId& id) {
  InstructionBuild out;
  InstructionRecord& r = out.record;
  r.flags = instr::kEmpty;
  r.value = 0xFFFF;
  if (value < 1) value = 1;
  if (pressureInterval > instr::kMaxPressureInterval) {
    out.error = IntervalTooLong("манометра", instr::kMaxPressureInterval);
    return out;
  }
  const bool ring = id.memoryMode == kMemoryRing;
  const bool threshold = Has(modeName, "порог");
  if (!Has(modeName, "Ожидание") || ring) {
    r.channelSet = channelSet;
    if (id.version > 4) r.channelSet |= 0x0001;
    if (ring) {
      r.flags = 0;
      r.value = 0xFFFF;
    } else {
      r.flags = instr::kNotFinished;
      if (Has(modeName, "заполнения")) {
        r.flags |= instr::kUntilFull;
      } else if (threshold) {
        r.flags |= Has(modeName, "давл") ? instr::kPressureThreshold : instr::kTemperatureThreshold;
        if (Has(modeName, "верх")) r.flags |= instr::kUpper;
        r.value = static_cast<int32_t>(value & 0xFFFF);
        r.channelSet |= 0x0001;
      } else {
        r.value = static_cast<int32_t>(value & 0xFFFF);
      }
    }
    if (pressureInterval > 0)
      r.period = static_cast<uint16_t>(pressureInterval);
    else
      r.period = static_cast<uint16_t>(0xFF00 + ((-static_cast<long long>(pressureInterval)) % 256));
    static const char* const kNames[4] = {"термометра", "СТИ", "резистивиметра", "влагомера"};
    for (int i = 0; i < 4; ++i) {
      if (!(r.channelSet & (1u << (i + 1)))) continue;
      int interval = channelIntervals[i];
      if (interval < 1) interval = 1;
      if (interval > instr::kMaxChannelInterval) {
        out.error = IntervalTooLong(kNames[i], instr::kMaxChannelInterval);
        return out;
      }
      r.params[i] = static_cast<uint8_t>(interval);
    }
    r.param13 = (r.channelSet & 0x1000) ? static_cast<uint8_t>(0xFC + (((noiseMode % 4) + 4) % 4)) : 0xFF;
  } else {
    r.flags = instr::kWaiting | instr::kNotFinished;
    r.channelSet = 0x0001;
    if (threshold) {
      r.flags |= Has(modeName, "давл") ? instr::kPressureThreshold : instr::kTemperatureThreshold;
      if (Has(modeName, "верх")) r.flags |= instr::kUpper;
      r.value = static_cast<int32_t>(value & 0xFFFF);
      r.period = static_cast<uint16_t>(pressureInterval > 0 ? pressureInterval : 1);
    } else {
      const long long t = value;
      if (t > instr::kMaxWait) {
        out.error = "Задан слишком большой период времени";
        return out;
      }
      if (t <= 32766) {
        r.value = 1;
        r.period = static_cast<uint16_t>(t);
      } else {
        // A multiplier 2^E with E odd; the time is rounded down to a multiple of it.
        int e = 1;
        while (e < 15 && (t >> e) > 32767) e += 2;
        r.period = static_cast<uint16_t>(1u << e);
        r.value = static_cast<int32_t>(t >> e);
      }
    }
  }
  r.startAddress = 0;
  r.endAddress = 0;
  r.count32 = 0;
  out.ok = true;
  return out;
}

size_t EncodeInstruction(const InstructionRecord& rec, std::span<uint8_t> raw, const InstrumentId& id,
                         const CTable* table) {
  const size_t size = static_cast<size_t>(InstructionRecordSize(id));
  if (raw.size() < size) return 0;
  const bool ring = id.memoryMode == kMemoryRing;
  const bool release0 = id.firmwareRelease == 0;
  uint8_t* r = raw.data();
  std::fill(r, r + size, 0xFF);
  r[0] = ring ? 0 : static_cast<uint8_t>((rec.flags & ~0x0C) | (release0 ? 0 : 0x08));
  PutU16(r + 1, rec.channelSet);
  uint16_t value = static_cast<uint16_t>(rec.value);
  if (ring) {
    value = 0xFFFF;
  } else if (table && !table->HasError() && rec.flags != instr::kEmpty && (rec.flags & 0x60)) {
    value = (rec.flags & instr::kTemperatureThreshold) ? table->CodeForTemperatureThreshold(rec.value)
                                                       : table->CodeForPressureThreshold(rec.value);
  }
  PutU16(r + 3, value);
  PutU16(r + 5, rec.period);
  std::copy(rec.params.begin(), rec.params.end(), r + 7);
  if (!release0) {
    r[13] = rec.param13;
    PutU16(r + 14, 0xFFFF);  // the end page, filled in by the instrument
  }
  return size;
}

InstructionText TInstrTxt(const InstructionRecord& rec) {
  InstructionText out;
  if (rec.flags == instr::kEmpty) {
    out.mode = "нет";
    return out;
  }
  const uint8_t f = rec.flags;
  out.finished = f != 0 && !(f & instr::kNotFinished);
  out.channels = ChannelsText(rec.channelSet);
  const char* side = (f & instr::kUpper) ? "верхн." : "нижн.";
  const std::string value = std::to_string(rec.value);
  if (f & instr::kUntilFull) {
    out.mode = "Регистрация до заполнения памяти.";
  } else if (f & instr::kWaiting) {
    out.channels.clear();
    out.mode = "Ожидание ";
    if (f & instr::kTemperatureThreshold)
      out.mode += std::string(side) + " порога по темп." + "(" + value + " °C" + ")";
    else if (f & instr::kPressureThreshold)
      out.mode += std::string(side) + " порога по давл." + "(" + value + " МПа" + ")";
    else
      out.mode += " в течение " + DurationText(static_cast<long long>(rec.value) * rec.period, true);
  } else {
    out.mode = "Измерение ";
    if (f & instr::kTemperatureThreshold) {
      out.mode += std::string("до ") + side + " порога по темп." + "(" + value + " °C" + ")";
    } else if (f & instr::kPressureThreshold) {
      out.mode += std::string("до ") + side + " порога по давл." + "(" + value + " МПа" + ")";
    } else if (f != 0) {
      const long long per = (rec.period & 0x8000) ? 1 : rec.period;
      out.mode += " в течение " + DurationText(static_cast<long long>(rec.value) * per, true);
    } else {
      out.mode += "непрерывно по кольцу";
    }
  }
  const bool measuring = !(f & instr::kWaiting) || (f & instr::kUntilFull);
  if (measuring && (rec.channelSet & 0x0001)) {
    out.mode += ", интервал ";
    if (Fractional(rec.period)) {
      const int k = (rec.period + 1) % 32;
      out.mode += "1/" + std::to_string(1LL << k) + " " + "с";
    } else {
      out.mode += DurationText(rec.period, true);
    }
  }
  return out;
}

}  // namespace qv
