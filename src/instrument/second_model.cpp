/*
 * Translates second-model data between raw bytes and structures, puts an instruction into words
 * and builds one from a mode name and numbers. The decoders first pad their input with zeros, and
 * the switch-on time and the calibration key are derived through them. An interval is stored as a
 * 14-bit period in 1/64 s and a divider m; BuildSecondModelInstruction chooses the pair,
 * SecondModelInterval multiplies it back and TInstrTxt prints the result. No state is kept between
 * calls.
 */
#include "instrument/second_model.h"

#include <algorithm>
#include <cmath>

#include "common/binary.h"
#include "common/filetime.h"
#include "common/text.h"
#include "calibration/calibration_table.h"
#include "instrument/record_bytes.h"

namespace qv {

namespace {

uint32_t Get24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}
void Put24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}

bool Has(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

constexpr const char* kIntervalQuestion =
    "Значение интервала регистрации больше максимально возможного!\nУстановить интервал масимальным ?";

}  // namespace

SecondModelId DecodeSecondModelId(std::span<const uint8_t> charBuf) {
  const auto b = PaddedCopy<16>(charBuf);
  SecondModelId id;
  const uint16_t w0 = GetU16(&b[0]);
  if (w0 == 0xFFFF) return id;
  id.number = w0 & 0x7FFF;
  id.complex = (w0 & 0x8000) != 0;
  id.sensorType = b[2];
  id.sensorLetterP = (b[2] >> 7) & 1;
  id.sensorNumber = Get24(&b[3]);
  id.day = b[6];
  id.month = b[7];
  id.year = GetU16(&b[8]);
  id.memoryKiB = GetU16(&b[10]);
  id.pressureRange = b[12];
  id.designFigure = b[13];
  return id;
}

std::array<uint8_t, 16> EncodeSecondModelId(const SecondModelId& id) {
  std::array<uint8_t, 16> b{};
  PutU16(&b[0], static_cast<uint16_t>((id.number & 0x7FFF) | (id.complex ? 0x8000 : 0)));
  // sensorLetterP is not written: it is bit 7 of sensorType, so a change to it alone does not
  // reach the bytes.
  b[2] = static_cast<uint8_t>(id.sensorType);
  Put24(&b[3], id.sensorNumber);
  b[6] = static_cast<uint8_t>(id.day);
  b[7] = static_cast<uint8_t>(id.month);
  PutU16(&b[8], id.year);
  PutU16(&b[10], id.memoryKiB);
  b[12] = static_cast<uint8_t>(id.pressureRange);
  b[13] = static_cast<uint8_t>(id.designFigure);
  return b;
}

SecondModelInstruction DecodeSecondModelInstruction(std::span<const uint8_t> raw16, const CTable* table) {
  const auto r = PaddedCopy<16>(raw16);
  SecondModelInstruction ins;
  ins.flags = r[0];
  // Channel bits are stored inverted, so an unwritten 0xFF byte means no extra channels.
  ins.channels = static_cast<uint8_t>(~r[1]);
  ins.period = GetU16(&r[2]);
  ins.m = r[4];
  ins.value = GetU16(&r[5]);
  ins.endAddress = Get24(&r[9]);
  ins.cycleCount = Get24(&r[12]);
  // Converts the sensor code of a threshold; without a usable table, value stays the raw code.
  // When both threshold bits are set, temperature wins.
  if (table && !table->HasError() && ins.flags != 0xFF && (ins.flags & 0x60)) {
    const int v = (ins.flags & 0x20) ? table->TemperatureOfCodeAtZeroPressure(ins.value)
                                     : table->PressureOfCodeAt40(ins.value);
    ins.value = static_cast<uint16_t>(v);
  }
  return ins;
}

std::array<uint8_t, 16> EncodeSecondModelInstruction(const SecondModelInstruction& ins) {
  std::array<uint8_t, 16> r;
  // Bytes 7, 8 and 15 keep 0xFF. The value goes out as it stands, with no conversion from physical
  // units back to a sensor code.
  r.fill(0xFF);
  r[0] = ins.flags;
  r[1] = static_cast<uint8_t>(~ins.channels);
  PutU16(&r[2], ins.period);
  r[4] = ins.m;
  PutU16(&r[5], ins.value);
  Put24(&r[9], ins.endAddress);
  Put24(&r[12], ins.cycleCount);
  return r;
}

SecondModelStatus DecodeSecondModelStatus(std::span<const uint8_t> statusBuf, const CTable* table) {
  const auto b = PaddedCopy<kStatusBufSizeBytes>(statusBuf);
  SecondModelStatus st;
  st.currentAddress = Get24(&b[1024]);
  st.currentCycles = Get24(&b[1029]);
  for (int i = 0; i < kSecondModelSlots; ++i) {
    const uint8_t* slot = &b[i * 16];
    // Eight 0xFF bytes end the list, while a slot with only its flags at 0xFF is passed over and
    // not counted. runningIndex grows by one for each finished instruction, one whose bit 0 is
    // clear.
    if (std::all_of(slot, slot + 8, [](uint8_t x) { return x == 0xFF; })) break;
    st.instructions[i] = DecodeSecondModelInstruction(std::span<const uint8_t>(slot, 16), table);
    if (st.instructions[i].flags == 0xFF) continue;
    ++st.count;
    if (!(st.instructions[i].flags & 0x01)) ++st.runningIndex;
  }
  st.second = b[1008];
  st.minute = b[1009];
  st.hour = b[1010];
  st.day = b[1011];
  st.month = b[1012];
  st.year = GetU16(&b[1013]);
  st.operatingTime = std::max<int64_t>(0, GetI64(&b[1015]));
  return st;
}

// Drops bit 15 and packs the 32 KiB banks together above the first 0x8000 bytes: 0x18000 becomes
// 0x8000 + 0x8000 = 0x10000, and BankedAddress turns that back into 0x18000.
uint32_t LinearAddress(uint32_t a) { return (((a >> 16) << 15) | (a & 0x7FFF)) + 0x8000; }

uint32_t BankedAddress(uint32_t l) {
  if (l < 0x10000) return l;
  return ((l / 0x8000 - 1) << 16) | (l & 0x7FFF) | 0x8000;
}

void LimitCurrentAddress(SecondModelStatus& st, const SecondModelId& id) {
  const uint32_t memory = static_cast<uint32_t>(id.memoryKiB) * 1024;
  // Compares in linear form, since banked addresses have gaps, and stores the limit in banked form
  // again.
  if (LinearAddress(st.currentAddress) > memory) st.currentAddress = BankedAddress(memory + kSecondModelRecordStart);
}

long long SecondModelInterval(const SecondModelInstruction& ins) {
  // The mask removes the two top bits that the builder sets. A period of 160 with m = 24 gives
  // 3840 >> 6 = 60 s; fractions of a second are dropped.
  return (static_cast<long long>(ins.period & 0x3FFF) * ins.m) >> 6;
}

InstructionText TInstrTxt(const SecondModelInstruction& ins) {
  InstructionText out;
  if (ins.flags == 0xFF) {
    out.mode = "нет";
    return out;
  }
  const uint8_t f = ins.flags;
  out.finished = !(f & 0x01);
  out.channels = "P,Tм";  // Latin P and T, Cyrillic м
  if (ins.channels & second::kLocator) out.channels += ",ЛМ";
  if (ins.channels & second::kThermometer) out.channels += ",Т";
  if (ins.channels & second::kFlowmeter) out.channels += ",Р-мер";
  if (ins.channels & second::kGk) out.channels += ",ГК";
  const long long i = SecondModelInterval(ins);
  const char* side = (f & 0x10) ? "верхнего" : "нижнего";
  const std::string value = std::to_string(ins.value);
  // The order decides: until-full is tested before waiting, and the temperature bit before the
  // pressure bit.
  if (f & 0x02) {
    out.mode = "Регистрация до заполнения памяти";
    out.mode += ", интервал " + DurationText(i, true);
  } else if (f & 0x80) {
    out.channels.clear();
    out.mode = "Ожидание ";
    if (f & 0x20)
      out.mode += std::string(side) + " порога по темп." + "(" + value + " °C" + ")";
    else if (f & 0x40)
      out.mode += std::string(side) + " порога по давл." + "(" + value + " МПа" + ")";
    else
      out.mode += " в течение " + DurationText(i * ins.value, true);
  } else {
    out.mode = "Измерение ";
    if (f & 0x20)
      out.mode += std::string("до ") + side + " порога по темп." + "(" + value + " °C" + ")";
    else if (f & 0x40)
      out.mode += std::string("до ") + side + " порога по давл." + "(" + value + " МПа" + ")";
    else
      out.mode += value + " точек";
    out.mode += ", интервал " + DurationText(i, true);
  }
  return out;
}

SecondModelBuild BuildSecondModelInstruction(const std::string& modeName, long long value, long long a,
                                             uint8_t b, double x, bool complex) {
  SecondModelBuild out;
  SecondModelInstruction& ins = out.instruction;
  ins = SecondModelInstruction{};
  ins.flags = 0xFF;
  ins.value = 0xFFFF;
  ins.endAddress = 0xFFFFFF;
  ins.cycleCount = 0xFFFFFF;

  if (!(x > 1)) x = 1;  // also a NaN
  if (x > 255) x = 255;
  const long long minimum = complex ? 2 : 1;
  a = std::clamp<long long>(a, minimum, 20000000);

  // Needs ins.flags to hold the base flags already, as it adds bits to them; a name without the
  // pressure word counts as temperature.
  auto threshold = [&]() {
    ins.flags |= Has(modeName, "давл") ? 0x40 : 0x20;
    ins.value = static_cast<uint16_t>(value);
    if (Has(modeName, "верх")) ins.flags |= 0x10;
  };

  if (Has(modeName, "Ожидание")) {
    ins.flags = 0x81;
    // This changes b itself, so the base period below is chosen from the masked channels too.
    b &= 0xF0;
    ins.channels = b;
    if (Has(modeName, "порог")) {
      threshold();
    } else if (a <= 65000) {
      // One interval suffices: the longest is 16383 × 255 / 64, about 65276 s.
      ins.value = 1;
    } else {
      // The wait as n intervals of a / n seconds, n as near to exact as can be.
      long long bestN = 1000;
      double bestD = static_cast<double>(a);
      // Stops at the first exact divisor: 100000 s gives n = 1000 with intervals of 100 s, and a
      // becomes 100 for the period choice below.
      for (long long n = 1000; n >= 3; --n) {
        const long long q = a / n;
        const double d = static_cast<double>(std::llabs(a - n * q));
        if (d < bestD) {
          bestD = d;
          bestN = n;
        }
        if (bestD <= 0.01) break;
      }
      ins.value = static_cast<uint16_t>(bestN);
      a /= bestN;
    }
  } else {
    ins.flags = 1;
    ins.channels = b;
    if (Has(modeName, "заполнения"))
      ins.flags |= 2;
    else if (Has(modeName, "порог"))
      threshold();
    else
      ins.value = static_cast<uint16_t>(value);
  }

  // Base period and manometer divider.
  unsigned period = 0;
  unsigned m = 1;
  if (b & (second::kFlowmeter | second::kGk)) {
    period = 64;  // 1 s
    if (a > 255) {
      m = 255;
      // The instruction already holds the limited divider when this question is returned.
      out.error = kIntervalQuestion;
    } else {
      m = static_cast<unsigned>(a);
    }
  } else if (b & (second::kLocator | second::kThermometer)) {
    // With x = 2.5 and a = 60 the period is 160 and m is 24.
    period = static_cast<unsigned>(std::trunc(x * 64));
    const double r = static_cast<double>(a) / x;
    if (!(r > 0)) {
      m = 1;
    } else if (r > 255) {
      m = 255;
      out.error = kIntervalQuestion;
    } else {
      m = static_cast<unsigned>(std::trunc(r + 0.5));
    }
  } else if (a <= 255) {
    period = static_cast<unsigned>(a * 64);
    m = 1;
  } else {
    const long long a64 = a * 64;
    long long p = 16383;
    period = 16383;
    double f = static_cast<double>(a64) / 16383.0;
    if (f > 255) {
      m = 255;
      out.error = kIntervalQuestion;
    } else {
      double best = static_cast<double>(a);
      // Tries shorter periods until a whole multiple comes within 0.01 s of a; f <= 255 keeps m in
      // a byte. For a = 256, 16383 leaves an error of 0.016 s, and the search ends at 8192 with m
      // = 2, exactly 256 s.
      while (p > 32 && f <= 255) {
        const double q = std::trunc(f);
        const double d = std::fabs(static_cast<double>(a) - static_cast<double>(p) * q / 64.0);
        if (d < best) {
          best = d;
          period = static_cast<unsigned>(p);
          if (best < 0.01) break;
        }
        --p;
        f = static_cast<double>(a64 / p);
      }
      m = static_cast<unsigned>(a64 / period);
    }
  }
  ins.period = static_cast<uint16_t>(period | 0xC000);
  ins.m = static_cast<uint8_t>(std::min(m, 255u));
  return out;
}

int64_t SecondModelSwitchOnMs(std::span<const uint8_t> statusBuf) {
  // No table is needed because only the date and time fields are used.
  const SecondModelStatus st = DecodeSecondModelStatus(statusBuf, nullptr);
  CivilTime t;
  t.year = st.year;
  t.month = st.month;
  t.day = st.day;
  t.hour = st.hour;
  t.minute = st.minute;
  t.second = st.second;
  return IsValidCivil(t) ? ToFileTimeMs(t) : 0;
}

CalibrationKey SecondModelCalibrationKey(std::span<const uint8_t> charBuf) {
  const SecondModelId id = DecodeSecondModelId(charBuf);
  CalibrationKey key;
  key.number = id.number;
  key.variant = id.complex ? calib::kFileFastThermometer : calib::kFile;
  return key;
}

}  // namespace qv
