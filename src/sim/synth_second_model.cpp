// The synthesized second-model instrument. Its memory is one stream of base
// cycles from linear address 0xA000 on: per cycle the flowmeter counter byte,
// the ГК counter word, the collar-locator byte and the fast-thermometer word
// (as the instruction's channel mask selects), and after every m-th cycle the
// manometer sample of the m cycles. Addresses in the status block are banked.
// The instrument cannot pause; pauses of the description are ignored.
#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>

#include "common/binary.h"
#include "instrument/second_model.h"
#include "sim/synth_internal.h"
#include "sim/synth_util.h"
#include "sim/synth_well.h"

namespace qv::sim {

namespace {

constexpr uint32_t kRecordStart = 0xA000;  // linear
constexpr uint32_t kImageStart = 0x8400;   // linear address of image offset 0
constexpr uint32_t kLinearLimit = 0x7F0000;  // 24-bit banked addresses reach no further

// The values index kSize and the on[] table in Measure and are also the truth slot numbers, so
// their order must change together with those.
enum { kMan = 0, kTherm = 1, kGk = 2, kFlow = 3, kCollar = 4 };
constexpr int kSize[5] = {4, 2, 2, 1, 1};

// Plays the instructions in order onto one growing memory stream. The write address and the clock
// run on from one instruction to the next, as do the two counters kept as members. The description
// and the result are held by reference and must outlive the recorder, and the result's calibration
// must be set before Run.
class SecondModelRecorder {
 public:
  SecondModelRecorder(const RunDescription& run, SynthesizedRun& out)
      : run_(run), out_(out), well_(run.profile, run.seed) {
    // Sixteen records of 16 bytes fill the 256 status bytes that Run reserves for the programme.
    if (run.instructions.empty() || run.instructions.size() > 16) throw std::invalid_argument("1 to 16 instructions");
    for (const SynthInstruction& ins : run.instructions) {
      // The period must fit in 14 bits, because Run sets the two top bits of the same word.
      if (ins.basePeriod64 < 1 || ins.basePeriod64 > 0x3FFF) throw std::invalid_argument("base period 1..16383");
      if (ins.divider < 1 || ins.divider > 255) throw std::invalid_argument("manometer divider 1..255");
      if (!run.complexTool && ins.channels2 != 0) throw std::invalid_argument("extra channels need a complex tool");
    }
    if (run.instrumentNumber > 0x7FFF) throw std::invalid_argument("instrument number above 32767");
    // The counters start at arbitrary values taken from the seed, so only differences between
    // readings carry meaning.
    gkCounter_ = static_cast<uint32_t>(Mix64(run.seed) & 0x3FFF);
    flowCounter_ = static_cast<uint8_t>(Mix64(run.seed + 1));
  }

  void Run() {
    // A negative readout time becomes a huge limit, so the time checks below never end the run.
    const double readoutMs = run_.readoutS < 0 ? 1e300 : run_.readoutS * 1000;
    uint32_t linear = kRecordStart;
    double t = 0;  // ms of the instrument's clock after the first instruction's start
    int finishedCount = 0;
    bool stopped = false;
    auto& st = out_.statusBuf;
    st.fill(0);
    // Record places beyond the last instruction keep 0xFF.
    std::fill(st.begin(), st.begin() + 256, 0xFF);
    int index = 0;
    for (const SynthInstruction& ins : run_.instructions) {
      SecondModelInstruction rec;
      const int p = ins.basePeriod64;
      const int m = ins.waiting ? 1 : ins.divider;
      rec.flags = ins.waiting ? 0x81 : 0x01;
      rec.channels = ins.waiting ? 0 : ins.channels2;
      rec.period = static_cast<uint16_t>((ins.waiting ? 64 : p) | 0xC000);
      rec.m = static_cast<uint8_t>(m);
      // Length of one counted cycle: a period of 64 with divider 5 gives 64 * 5 * 1000 / 64 = 5000
      // ms. Waiting is counted in cycles of 1 s.
      const double groupMs = (ins.waiting ? 64 : p) * m * 1000.0 / 64.0;
      // Only whole groups are planned, and at least one: 1502 s at 5 s per group gives 300, so the
      // next instruction starts after 1500 s. The small addend keeps an exact quotient from being
      // floored one too low.
      const uint32_t planned = static_cast<uint32_t>(std::max<int64_t>(
          1, static_cast<int64_t>(std::floor(ins.durationS * 1000.0 / groupMs + 1e-9))));
      rec.value = static_cast<uint16_t>(std::min<uint32_t>(planned, 0xFFFF));
      uint32_t done = 0;
      if (!stopped && t < readoutMs) {
        if (!ins.waiting) {
          done = Measure(ins, index, t, planned, readoutMs, linear, stopped);
        } else {
          // A wait cut short counts its whole seconds only: readout 20.5 s into a 30 s wait gives
          // 20.
          done = static_cast<uint32_t>(std::clamp((readoutMs - t) / groupMs, 0.0, static_cast<double>(planned)));
        }
        const bool finished = done == planned && !stopped;
        if (finished) {
          // Bit 0 stays set in an instruction that was cut short or never begun; a finished wait
          // goes from 0x81 to 0x80.
          rec.flags &= ~0x01;
          ++finishedCount;
        }
        // A wait writes nothing, so its end address equals that of the instruction before it.
        rec.endAddress = BankedAddress(linear);
        rec.cycleCount = done;
        currentCycles_ = done;
        t += groupMs * done;
        // Later instructions are still encoded into the status block, but they no longer record or
        // advance the clock.
        if (!finished) stopped = true;
      }
      const auto raw = EncodeSecondModelInstruction(rec);
      std::copy(raw.begin(), raw.end(), st.begin() + index * 16);
      ++index;
    }
    (void)finishedCount;

    // Characteristics.
    SecondModelId id;
    id.number = run_.instrumentNumber;
    id.complex = run_.complexTool;
    id.sensorType = 0x80 | 40;
    id.sensorLetterP = 1;
    id.sensorNumber = 200000 + run_.instrumentNumber;
    id.day = static_cast<uint16_t>(run_.manufactured.day);
    id.month = static_cast<uint16_t>(run_.manufactured.month);
    id.year = static_cast<uint16_t>(run_.manufactured.year);
    // Recording stops at kLinearLimit, so this is at most 8128 + 64 = 8192 KiB and the cap is not
    // reached.
    id.memoryKiB = static_cast<uint16_t>(std::min<uint32_t>(linear / 1024 + 64, 0xFFFF));
    id.pressureRange = 40;
    id.designFigure = 36;
    const auto chars = EncodeSecondModelId(id);
    std::copy(chars.begin(), chars.end(), out_.charBuf.begin());

    // Switch-on time, operating time, write position.
    st[1008] = static_cast<uint8_t>(run_.switchOn.second);
    st[1009] = static_cast<uint8_t>(run_.switchOn.minute);
    st[1010] = static_cast<uint8_t>(run_.switchOn.hour);
    st[1011] = static_cast<uint8_t>(run_.switchOn.day);
    st[1012] = static_cast<uint8_t>(run_.switchOn.month);
    PutU16(st.data() + 1013, static_cast<uint16_t>(run_.switchOn.year));
    PutI64(st.data() + 1015, static_cast<int64_t>(t / 1000));
    const uint32_t current = BankedAddress(linear);
    st[1024] = static_cast<uint8_t>(current);
    st[1025] = static_cast<uint8_t>(current >> 8);
    st[1026] = static_cast<uint8_t>(current >> 16);
    st[1029] = static_cast<uint8_t>(currentCycles_);
    st[1030] = static_cast<uint8_t>(currentCycles_ >> 8);
    st[1031] = static_cast<uint8_t>(currentCycles_ >> 16);

    // Recording begins 0x1C00 bytes into the image. Even a run without samples therefore yields
    // these 7168 bytes, filled with 0xFF.
    out_.image.resize(linear - kImageStart, 0xFF);
    out_.truth.referenceTimeMs = 0;
  }

 private:
  void Ensure(uint32_t linearEnd) {
    const size_t need = linearEnd - kImageStart;
    if (out_.image.size() < need) out_.image.resize(need, 0xFF);
  }

  void Put(uint32_t& linear, const uint8_t* bytes, int n) {
    Ensure(linear + n);
    std::copy(bytes, bytes + n, out_.image.data() + (linear - kImageStart));
    linear += n;
  }

  void Sample(int k, const uint8_t* bytes, double p = 0, double te = 0) {
    if (!run_.keepTruth) return;
    // Measure must have opened a segment for this channel, since back() on an empty list is
    // undefined.
    TruthSegment& seg = out_.truth.slots[kSlotOf(k)].back();
    seg.samples.insert(seg.samples.end(), bytes, bytes + kSize[k]);
    if (k == kMan) {
      seg.pressure.push_back(p);
      seg.temperature.push_back(te);
    }
  }

  static int kSlotOf(int k) { return k; }  // the five channels fill slots 0..4 in this order

  // Returns the manometer cycles completed.
  uint32_t Measure(const SynthInstruction& ins, int index, double t0, uint32_t planned, double readoutMs,
                   uint32_t& linear, bool& stopped) {
    const int p = ins.basePeriod64, m = ins.divider;
    const uint8_t mask = ins.channels2;
    const double cycleMs = p * 1000.0 / 64.0;
    // Reorders the mask bits into the channel order of the enum; the manometer is always on.
    const bool on[5] = {true, (mask & 0x08) != 0, (mask & 0x02) != 0, (mask & 0x01) != 0, (mask & 0x04) != 0};
    if (run_.keepTruth) {
      for (int k = 0; k < 5; ++k) {
        if (!on[k]) continue;
        TruthSegment seg;
        seg.startMs = static_cast<int64_t>(std::floor(t0));
        seg.periodMs = k == kMan ? cycleMs * m : cycleMs;
        seg.sampleSize = static_cast<int16_t>(kSize[k]);
        seg.startToleranceMs = index;  // the readers truncate the running time at every instruction
        seg.instruction = index;
        out_.truth.slots[kSlotOf(k)].push_back(std::move(seg));
      }
    }
    const SynthCalibration& cal = out_.calibration;
    // The first difference of an instruction has no predecessor within it, so its truth value is
    // 0, although the counter itself has already advanced.
    bool firstFlow = true, firstGk = true;
    uint16_t lastGkValue = 0;
    uint32_t done = 0;
    const uint64_t totalCycles = static_cast<uint64_t>(planned) * m;
    for (uint64_t j = 0; j < totalCycles; ++j) {
      const double tMs = t0 + j * cycleMs;
      // Readout is checked per base cycle. With 1 s cycles, divider 5 and readout at 7.5 s, eight
      // cycles are written but only one manometer sample, and the result is 1.
      if (tMs >= readoutMs) break;
      // A cycle writes at most 10 bytes, so a margin of 16 keeps it whole below the limit.
      if (linear + 16 > kLinearLimit) {
        stopped = true;
        break;
      }
      uint8_t b[4];
      if (mask & 0x01) {  // flowmeter: a free-running byte counter
        // The cap keeps the step within a byte, so it survives a wrap: 250 + 20 is stored as 14,
        // and 14 - 250 modulo 256 is 20 again.
        const int inc = std::clamp(static_cast<int>(std::lround(well_.FlowFrequency(tMs) * cycleMs / 1000.0)), 0, 240);
        flowCounter_ = static_cast<uint8_t>(flowCounter_ + inc);
        Put(linear, &flowCounter_, 1);
        const uint8_t diff = firstFlow ? 0 : static_cast<uint8_t>(inc);
        firstFlow = false;
        Sample(kFlow, &diff);
      }
      if (mask & 0x02) {  // ГК: a 14-bit counter; bits 14 and 15 repeat bits 8 and 9
        const uint32_t inc = std::min<uint32_t>(
            static_cast<uint32_t>(std::lround(well_.GammaRate(tMs) * cycleMs / 1000.0)), 390);
        const uint32_t before = gkCounter_;
        gkCounter_ = (gkCounter_ + inc) & 0x3FFF;
        // A counter of 0x0123 has bit 8 set and bit 9 clear, so it is stored as 0x4123.
        const uint16_t w = static_cast<uint16_t>(gkCounter_ | (((gkCounter_ >> 8) & 3) << 14));
        PutU16(b, w);
        Put(linear, b, 2);
        // Readers take the difference of successive words; where the counter
        // wraps they repeat the previous rate.
        uint16_t value = firstGk ? 0 : static_cast<uint16_t>(inc);
        if (!firstGk && gkCounter_ < before) value = lastGkValue;
        firstGk = false;
        lastGkValue = value;
        PutU16(b, value);
        Sample(kGk, b);
      }
      if (mask & 0x04) {  // collar locator
        const uint8_t v = static_cast<uint8_t>(std::clamp(well_.CollarSignal(tMs) / 4, 0, 255));
        Put(linear, &v, 1);
        Sample(kCollar, &v);
      }
      if (mask & 0x08) {  // fast thermometer
        PutU16(b, cal.FastCode(well_.FastTemperature(tMs)));
        Put(linear, b, 2);
        Sample(kTherm, b);
      }
      if ((j + 1) % m == 0) {  // the manometer sample of these m cycles, measured at their start
        // For m = 5 the sample written after cycle 4 is measured at cycle 0, which matches the
        // segment's start time and its period of m cycles. The truth keeps the well's own values,
        // not those the rounded codes give back.
        const double tm = t0 + (j + 1 - m) * cycleMs;
        const double pr = well_.Pressure(tm), te = well_.Temperature(tm);
        const auto codes = cal.Codes(pr, te);
        PutU16(b, codes[0]);
        PutU16(b + 2, codes[1]);
        Put(linear, b, 4);
        Sample(kMan, b, pr, te);
        ++done;
      }
    }
    return done;
  }

  const RunDescription& run_;
  SynthesizedRun& out_;
  WellModel well_;
  uint32_t gkCounter_ = 0;
  uint8_t flowCounter_ = 0;
  uint32_t currentCycles_ = 0;
};

}  // namespace

void SynthesizeSecondModel(const RunDescription& run, SynthesizedRun& out) {
  SecondModelRecorder recorder(run, out);
  recorder.Run();
}

}  // namespace qv::sim
