#include "data/channel_computation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/binary.h"
#include "common/last_error.h"
#include "common/text.h"
#include "data/instrument_models.h"
#include "instrument/model_ids.h"

namespace qv {

int DecodeCollarByte(uint8_t f) {
  const int a = f & 0x3F;
  int v;
  if (f & 0x40)
    v = (f & 0x80) ? a * 8 - 512 : a - 64;
  else
    v = (f & 0x80) ? a * 8 : a;
  return v + 512;
}


namespace {

// The settings of one value, from its PropChan record.
struct ValueSettings {
  double scale = 1;
  int n = 1;  // averaging coefficient
  bool limitOn = false;
  double level = 0;
  bool noiseOn = false;
  double lo = 0, hi = 0, centre = 0;

  static ValueSettings Of(const PropChan& r) {
    ValueSettings s;
    s.scale = r.scale == 0.0 ? 1.0 : r.scale;
    s.n = r.averaging < 1 ? 1 : r.averaging;
    s.limitOn = r.lowerLimitOn != 0;
    s.level = r.lowerLimit;
    s.noiseOn = r.noiseOn != 0;
    s.centre = r.noiseCentre;
    s.lo = static_cast<double>(r.noiseCentre) - r.noiseHalfWidth;
    s.hi = static_cast<double>(r.noiseCentre) + r.noiseHalfWidth;
    if (s.lo > s.hi) std::swap(s.lo, s.hi);
    return s;
  }

  // Lower limit, then noise suppression.
  double Clean(double v) const {
    if (limitOn && v < level) v = level;
    if (noiseOn && v >= lo && v <= hi) v = centre;
    return v;
  }
};

// Running exponential average, restarted at 0 for every fragment.
class Average {
 public:
  // alpha = 2 / (n + plus); off below n = 2.
  Average(int n, int plus) : on_(n >= 2), alpha_(on_ ? 2.0 / (n + plus) : 0) {}
  void Restart() { avg_ = 0; }
  double operator()(double x) {
    if (!on_) return x;
    avg_ = (1 - alpha_) * avg_ + alpha_ * x;
    return avg_;
  }

 private:
  bool on_;
  double alpha_;
  double avg_ = 0;
};

// The output series of one value: samples gather in a reusable buffer and go
// out as fragments of at most kMaxFragmentSamples (a longer raw fragment
// becomes several consecutive ones).
class Output {
 public:
  Output() = default;
  Output(TChanel* channel, uint8_t type) : channel_(channel), type_(type), size_(SampleSize(type)) {}

  bool active() const { return channel_ != nullptr; }

  void Begin(int64_t start, int64_t period, int64_t expected) {
    start_ = start;
    period_ = period;
    n_ = 0;
    const int64_t want = std::min<int64_t>(expected, kMaxFragmentSamples) * size_;
    if (static_cast<int64_t>(buf_.size()) < want) buf_.resize(static_cast<size_t>(want));
  }

  template <class T>
  void Push(T v) {
    if (!channel_) return;
    if (n_ == kMaxFragmentSamples) Flush();
    const size_t at = static_cast<size_t>(n_) * sizeof(T);
    if (at + sizeof(T) > buf_.size()) buf_.resize(std::max<size_t>(buf_.size() * 2, at + sizeof(T)));
    std::memcpy(buf_.data() + at, &v, sizeof(T));
    ++n_;
  }
  void PushFloat(double v) { Push<float>(static_cast<float>(v)); }

  void Flush() {
    if (!channel_ || n_ == 0) return;
    TYTFragment f;
    f.SetType(type_);
    f.start = start_;
    f.period = period_;
    if (f.SetSamples(buf_.data(), n_)) channel_->series.Add(f);
    start_ += static_cast<int64_t>(n_) * period_;
    n_ = 0;
  }

 private:
  TChanel* channel_ = nullptr;
  uint8_t type_ = kSampleF32;
  int size_ = 4;
  std::vector<uint8_t> buf_;
  int64_t start_ = 0;
  int64_t period_ = 1;
  int32_t n_ = 0;
};

std::string CaptionOf(const std::string& shortName, const std::string& unit) {
  return unit.empty() ? shortName : shortName + "," + unit;
}

void Label(TChanel& ch, int number, const std::string& shortName, const std::string& unit,
           const std::string& fullName) {
  ch.caption = CaptionOf(shortName, unit);
  ch.number = number;
  ch.text = fullName;
  ch.checked = true;
}

// ---- the converters: one per conversion kind and sample layout ----

// One raw fragment on its way into the output series.
struct FragmentJob {
  const uint8_t* s = nullptr;  // the samples
  int32_t n = 0;               // their count
  const CTable& table;
  const ValueSettings& ms;                // the master's settings
  const std::vector<ValueSettings>& ss;   // the slaves' settings
  Output& master;
  std::vector<Output>& slaves;
  bool rawCodes = false;
  int32_t kind = 0;
  LinearCalibration linear;
  // Progress inside the fragment: samples done before it, of the total.
  const ChannelProgress& progress;
  int64_t doneBefore = 0;
  double total = 1;

  size_t nSlaves() const { return slaves.size(); }
  void tick(int32_t i) const {
    if (progress && (i & 0xFFFF) == 0xFFFF) progress((static_cast<double>(doneBefore) + i) / total);
  }
};

using Converter = void (*)(FragmentJob& job);

// Noise meter: seven values of 16 bits, 0..5 V.
void ConvertNoiseMeter(FragmentJob& job) {
  std::vector<Average> avg;
  avg.emplace_back(job.ms.n, 1);
  for (size_t j = 0; j < job.nSlaves() && j < 6; ++j) avg.emplace_back(job.ss[j].n, 1);
  for (int32_t i = 0; i < job.n; ++i) {
    job.tick(i);
    const uint8_t* p = job.s + static_cast<size_t>(i) * 14;
    for (size_t v = 0; v < avg.size(); ++v) {
      const uint16_t code = GetU16(p + 2 * v);
      double x = job.rawCodes ? code : code * 5.0 / 65535.0;
      x *= v == 0 ? job.ms.scale : job.ss[v - 1].scale;
      x = avg[v](x);
      if (v == 0) {
        job.master.PushFloat(x);
      } else {
        job.slaves[v - 1].PushFloat(job.ms.Clean(x));
      }
    }
  }
}

// Manometer: a pressure code and a temperature code through the calibration table.
void ConvertManometer(FragmentJob& job) {
  Average avgP(job.ms.n, 1), avgT(job.ms.n, 1);
  Output* tOut = job.nSlaves() > 0 ? &job.slaves[0] : nullptr;
  uint32_t lastPc = 0x10000, lastTc = 0x10000;
  PressureTemperature last;
  const bool tableBroken = job.table.HasError();
  for (int32_t i = 0; i < job.n; ++i) {
    job.tick(i);
    const uint16_t pc = GetU16(job.s + static_cast<size_t>(i) * 4);
    const uint16_t tc = GetU16(job.s + static_cast<size_t>(i) * 4 + 2);
    double p, t;
    if (job.rawCodes) {
      p = pc;
      t = tc;
    } else {
      // A run of equal codes (a stop) converts once.
      if (pc != lastPc || tc != lastTc) {
        if (tableBroken) {
          last = {0, 0};
        } else {
          try {
            last = job.table.Convert(pc, tc);
          } catch (const std::exception&) {
            last = {0, 0};  // this sample only
          }
        }
        lastPc = pc;
        lastTc = tc;
      }
      p = avgP(last.p * job.ms.scale);
      t = avgT(last.t);
    }
    job.master.PushFloat(job.ms.Clean(p));
    if (tOut) tOut->PushFloat(t);
  }
}

// 16-bit codes as they are, into the master and the first slave.
void PassWordCodes(FragmentJob& job) {
  for (int32_t i = 0; i < job.n; ++i) {
    const uint16_t v = GetU16(job.s + static_cast<size_t>(i) * 2);
    job.master.Push<uint16_t>(v);
    if (job.nSlaves() > 0) job.slaves[0].Push<uint16_t>(v);
  }
}

// Collar locator with maximum and minimum: two bytes (min, max), coded in
// conversion kind 24. A pair with max below min repeats the previous one.
void ConvertCollarMaxMin(FragmentJob& job) {
  Average avgMax(job.ms.n, 1), avgMin(job.ms.n, 1);
  const ValueSettings* minSettings = job.nSlaves() > 0 ? &job.ss[0] : &job.ms;
  const bool coded = job.kind == kConvCollarMaxMinCoded;
  int prevMin = 0, prevMax = 0;
  for (int32_t i = 0; i < job.n; ++i) {
    job.tick(i);
    const uint8_t* p = job.s + static_cast<size_t>(i) * 2;
    int mn = p[0], mx = p[1];
    if (coded) {
      mn = DecodeCollarByte(p[0]);
      mx = DecodeCollarByte(p[1]);
    }
    if (mx < mn) {
      if (i == 0) {
        mn = mx = (mn + mx) / 2;
      } else {
        mn = prevMin;
        mx = prevMax;
      }
    }
    prevMin = mn;
    prevMax = mx;
    const double vMax = avgMax(mx) * job.ms.scale;
    const double vMin = avgMin(mn) * job.ms.scale;
    job.master.PushFloat(job.ms.Clean(vMax));
    if (job.nSlaves() > 0) job.slaves[0].PushFloat(minSettings->Clean(vMin));
  }
}

// One 16-bit value: the fast thermometer through the table, the linear
// channels through their coefficients, any other kind (ГК and the like) as
// its code, averaged with alpha 2 / (n + 2).
void ConvertWordChannel(FragmentJob& job) {
  const int32_t kind = job.kind;
  const bool gk = kind != kConvFastThermometer && kind != kConvResistivity && kind != kConvMoisture &&
                  kind != kConvSTI && kind != kConvCollarLocator;
  Average avg(job.ms.n, gk ? 2 : 1);
  for (int32_t i = 0; i < job.n; ++i) {
    job.tick(i);
    const uint16_t v = GetU16(job.s + static_cast<size_t>(i) * 2);
    double x;
    switch (kind) {
      case kConvFastThermometer: x = job.table.FastThermometer(v); break;
      case kConvResistivity:
      case kConvMoisture:
      case kConvSTI: x = job.linear(v); break;
      default: x = v; break;
    }
    job.master.PushFloat(job.ms.Clean(avg(x * job.ms.scale)));
  }
}

// 8-bit codes as they are.
void PassByteCodes(FragmentJob& job) {
  for (int32_t i = 0; i < job.n; ++i) job.master.Push<uint8_t>(job.s[i]);
}

// Supply voltage: v x 10 / 256 volts, no multiplier, no averaging.
void ConvertSupplyVoltage(FragmentJob& job) {
  for (int32_t i = 0; i < job.n; ++i) job.master.PushFloat(job.ms.Clean(job.s[i] * 10.0 / 256.0));
}

// Flow meter: the first two samples of a fragment are 0.
void ConvertFlowmeter(FragmentJob& job) {
  Average avg(job.ms.n, 2);
  for (int32_t i = 0; i < job.n; ++i)
    job.master.PushFloat(job.ms.Clean(i < 2 ? 0.0 : avg(job.s[i] * job.ms.scale)));
}

// Collar locator of the second model: one byte.
void ConvertCollarByte(FragmentJob& job) {
  Average avg(job.ms.n, 1);
  for (int32_t i = 0; i < job.n; ++i) job.master.PushFloat(job.ms.Clean(avg(job.s[i] * job.ms.scale)));
}

// The converter of a channel by its sample size and conversion kind; null
// for a sample size that no channel has.
Converter ConverterFor(int16_t size, int32_t kind, bool rawCodes, uint8_t type) {
  switch (size) {
    case 14: return ConvertNoiseMeter;
    case 4: return ConvertManometer;
    case 2:
      if (rawCodes) return PassWordCodes;
      if (kind == kConvCollarMaxMin || kind == kConvCollarMaxMinCoded) return ConvertCollarMaxMin;
      return ConvertWordChannel;
    case 1:
      if (type == kSampleU8) return PassByteCodes;
      if (kind == kConvSupplyVoltage) return ConvertSupplyVoltage;
      if (kind == kConvFlowmeter) return ConvertFlowmeter;
      return ConvertCollarByte;
    default: return nullptr;
  }
}

// The output sample type by sample size and kind: codes stay codes, bytes
// stay bytes except for the kinds that compute from them.
uint8_t OutputTypeFor(int16_t size, int32_t kind, bool rawCodes) {
  uint8_t type = kSampleF32;
  if (size == 2 && rawCodes) type = kSampleU16;
  if (size == 1 && (rawCodes || (kind != kConvFlowmeter && kind != kConvCollarLocator && kind != kConvSupplyVoltage)))
    type = kSampleU8;
  return type;
}

// The parameter records of a channel: the master's record by its name and,
// for a channel with slaves, the records after it up to the one named by
// its second name.
struct ChannelRecords {
  int master = -1;
  std::vector<int> slaves;
};

ChannelRecords FindRecords(const TPriborChanel& raw, size_t slaveCount, const CXQVLparams& params) {
  ChannelRecords r;
  r.master = params.FindChannelByName(raw.name);
  if (r.master < 0) throw ChannelLookupError(kNoChannel + raw.name);
  if (slaveCount > 0) {
    const int last = params.FindChannelByName(raw.secondName);
    if (last <= r.master) throw ChannelLookupError(kNoSlaveChannel + raw.secondName);
    if (last - r.master > 15) throw ChannelLookupError(kTooManySlaves + raw.name);
    for (int k = r.master + 1; k <= last && r.slaves.size() < slaveCount; ++k) r.slaves.push_back(k);
  }
  return r;
}

void ResetChannel(TChanel* c) {
  if (!c) return;
  c->series.Clear();
  c->number = -1;
  c->tag = 0;
}

}  // namespace

void ComputeChannel(TChanel& master, const CTable& table, const TPriborChanel& raw,
                    std::span<TChanel* const> slaves, const CXQVLparams& params, const ChannelProgress& progress,
                    const CalculationScope& scope) {
  if (!raw.HasFragments()) return;
  ResetChannel(&master);
  for (TChanel* s : slaves) ResetChannel(s);

  const ChannelRecords records = FindRecords(raw, slaves.size(), params);
  const ValueSettings ms = ValueSettings::Of(params.PropChan[records.master]);
  const size_t nSlaves = records.slaves.size();
  std::vector<ValueSettings> ss(nSlaves);
  for (size_t j = 0; j < nSlaves; ++j) ss[j] = ValueSettings::Of(params.PropChan[records.slaves[j]]);

  const bool rawCodes = params.RawCodes;
  const int16_t size = raw.fragments.front().sampleSize;
  const int32_t kind = raw.ConvKind;
  const uint8_t type = OutputTypeFor(size, kind, rawCodes);
  const Converter convert = ConverterFor(size, kind, rawCodes, type);

  Output master0(&master, type);
  std::vector<Output> slaveOut;
  for (size_t j = 0; j < nSlaves; ++j) slaveOut.emplace_back(slaves[j], type);

  // Values of linear channels.
  LinearCalibration linear{1, 0};
  if (kind == kConvResistivity) linear = table.Rist();
  if (kind == kConvMoisture) linear = table.Vlag();
  if (kind == kConvSTI) linear = table.Sti();

  // Long channels report their progress every 64 Ki samples, between fragments
  // and inside them.
  const double total = static_cast<double>(std::max<int64_t>(raw.SampleCount(), 1));
  int64_t doneBefore = 0;
  for (const TPriborChanelFragment& f : raw.fragments) {
    const int32_t n = f.Count();
    if (progress) progress(static_cast<double>(doneBefore) / total);
    doneBefore += std::max(n, 0);
    if (n <= 0 || f.sampleSize != size) continue;
    const int64_t period = f.period <= 0 ? 1 : f.period;
    int32_t take = n;
    if (scope.bounded) {
      if (f.start + static_cast<int64_t>(n) * period <= scope.from || f.start >= scope.to) {
        // Read nowhere: its place and period only.
        TYTFragment none;
        none.SetType(type);
        none.start = f.start;
        none.period = period;
        master.series.Add(none);
        for (size_t j = 0; j < nSlaves; ++j) slaves[j]->series.Add(none);
        continue;
      }
      // Up to the sample that covers to - 1.
      take = static_cast<int32_t>(std::min<int64_t>(n, (scope.to - 1 - f.start) / period + 1));
    }
    master0.Begin(f.start, period, take);
    for (auto& o : slaveOut) o.Begin(f.start, period, take);
    if (convert) {
      FragmentJob job{.s = f.Data(), .n = take, .table = table, .ms = ms, .ss = ss, .master = master0,
                      .slaves = slaveOut, .rawCodes = rawCodes, .kind = kind, .linear = linear,
                      .progress = progress, .doneBefore = doneBefore - n, .total = total};
      convert(job);
    }
    master0.Flush();
    for (auto& o : slaveOut) o.Flush();
  }

  Label(master, records.master, raw.shortName, raw.unit, raw.name);
  for (size_t j = 0; j < nSlaves; ++j) {
    const PropChan& r = params.PropChan[records.slaves[j]];
    Label(*slaves[j], records.slaves[j], r.ShortName(), r.Unit(), r.FullName());
  }
}

namespace {

void ShowStatus(const Services& services, const std::string& text, int percent) {
  if (services.status) {
    services.status->Status(1, text);
    services.status->Status(2, percent < 0 ? std::string() : std::to_string(percent) + " %");
  }
  if (services.pacer) services.pacer->Pump();
}

void Notify(const Services& services, const char* caption, const std::string& text, MsgIcon icon) {
  if (services.notifier) services.notifier->Show(caption, text, icon);
}

}  // namespace

namespace {
// Whether the scope reads any value of the raw channel (with `slaves` values
// after the master's). A channel whose records cannot be found is computed,
// so that the lookup failure is told as always.
bool Wanted(const CalculationScope& scope, const TPriborChanel& raw, size_t slaves, const CXQVLparams& params) {
  if (!scope.wants) return true;
  try {
    const ChannelRecords r = FindRecords(raw, slaves, params);
    if (scope.wants(r.master)) return true;
    for (int k : r.slaves)
      if (scope.wants(k)) return true;
    return false;
  } catch (const ChannelLookupError&) {
    return true;
  }
}
}  // namespace

CalculationResult RunCalculation(const RawChannelSet& raw, const CalculationSource& source,
                                 const CXQVLparams& params, std::shared_ptr<CTable>& table,
                                 DisplayChannels& channels, const Services& services,
                                 const CalculationScope& scope) {
  CalculationResult result;
  table.reset();
  ShowStatus(services, kCalcStatusText, 0);
  for (int p = 0; p < kChannelCount; ++p)
    if (p != kPosSpeed && p != kPosMagneticMarks) channels[p].reset();

  try {
    bool any = false;
    int64_t end = 0;
    for (const auto& slot : raw.slots) {
      if (!slot) continue;
      for (const auto& f : slot->fragments) {
        end = any ? std::max(end, f.End()) : f.End();
        any = true;
      }
    }
    if (!any) throw TextError(kNoMeasurements);
    result.timeEnd = end;

    static const uint8_t kZeros[kStatusBufSize] = {};
    const uint8_t* status = source.statusBuf ? source.statusBuf : kZeros;
    static const uint8_t kNoChars[kCharBufSize] = {};
    const CalibrationKey key = CalibrationKeyFor(
        source.model, std::span<const uint8_t>(source.charBuf ? source.charBuf : kNoChars, kCharBufSize));
    table = std::make_shared<CTable>(key.number, key.variant,
                                     std::span<const uint8_t>(status + 32, calib::kStoredAreaSize),
                                     source.calibrationDir);

    int next = kPosFirstSingle;
    for (int k = 0; k < kRawSlotCount; ++k) {
      const TPriborChanel* ch = raw.Slot(k);
      if (!ch || !ch->HasFragments()) continue;
      ShowStatus(services, kCalcStatusText, k * 95 / 10 + 5);
      int masterPos;
      std::vector<int> slavePos;
      if (k == kSlotManometer) {
        masterPos = kPosPressure;
        slavePos = {kPosManometerTemperature};
      } else if (k == kSlotNoiseMeter) {
        masterPos = kPosNoise;
        for (int p = kPosNoise + 1; p <= kPosNoise + 6; ++p) slavePos.push_back(p);
      } else if (k == kSlotCollarLocator && !ch->secondName.empty()) {
        masterPos = kPosCollarMax;
        slavePos = {kPosCollarMin};
      } else {
        masterPos = next++;
      }
      if (!Wanted(scope, *ch, slavePos.size(), params)) continue;
      channels[masterPos] = std::make_unique<TChanel>();
      std::vector<TChanel*> slaves;
      for (int p : slavePos) {
        channels[p] = std::make_unique<TChanel>();
        slaves.push_back(channels[p].get());
      }
      const int percent = k * 95 / 10 + 5;
      const ChannelProgress progress = [&](double done) {
        ShowStatus(services, kCalcStatusText, percent + static_cast<int>(done * 9.5));
      };
      try {
        ComputeChannel(*channels[masterPos], *table, *ch, slaves, params, progress, scope);
      } catch (const ChannelLookupError& e) {
        Notify(services, "Ошибка в программе", e.what(), MsgIcon::Information);
      } catch (const std::exception& e) {
        Notify(services, "Сбой",
               "При вычислении данных по каналу " + ch->name + " произошёл сбой с программе:\n" + e.what(),
               MsgIcon::Information);
      }
    }
    result.ok = true;
  } catch (const LastErrorMsg& e) {
    Notify(services, "Сбой", e.Message(), MsgIcon::Error);
  } catch (const std::exception& e) {
    Notify(services, "Сбой", e.what(), MsgIcon::Error);
  }
  ShowStatus(services, kCalcDoneText, 100);
  return result;
}

}  // namespace qv
