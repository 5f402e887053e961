// The synthesized third-model instrument: it runs its instruction list over the
// well profile, packs the records of each measuring instruction into memory
// pages and keeps the instruction area and state block as the instrument does.
//
// Page layout (what the instrument writes):
//   byte 0      low nibble: instruction index; high nibble: bits 8-11 of the length
//               (firmware build 0: the length is byte 1 alone)
//   byte 1      bits 0-7 of the length of the data from byte 2 on
//   bytes 2-5   time of the first record on the page, on the first page of an
//               instruction and, with firmware build 4, on every page
//   ...         records
//   last 4      closing stamp: the time up to which the page's data reach (for
//               each channel with two or more samples on the page, the time
//               after its last sample; the latest of those)
// A page is closed when the next record does not fit. When the instrument
// pauses it closes its page; a page that happens to be full at that moment is
// followed by an empty one, so that the pause is visible in memory. A page
// closed with more room left than its longest record is taken by readers as a
// pause too, so the instrument then resynchronises all channels at the next
// whole second, which makes the page's stamp describe the new run exactly.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>
#include <stdexcept>

#include "common/binary.h"
#include "instrument/third_model.h"
#include "instrument/instructions.h"
#include "sim/synth.h"
#include "sim/synth_internal.h"
#include "sim/synth_util.h"
#include "sim/synth_well.h"

namespace qv::sim {

namespace {

constexpr int kSize[10] = {4, 2, 2, 1, 2, 2, 2, 1, 14, 2};
constexpr int64_t kUsPerS = 1000000;

// Slots of the raw channels (the order of the readers).
enum { kMan = 0, kTherm = 1, kGk = 2, kFlow = 3, kCollar = 4, kRist = 5, kVlag = 6, kVolt = 7, kNoise = 8, kSti = 9 };

struct ChannelPlan {
  std::array<bool, 10> on{};
  std::array<int64_t, 10> periodUs{};
  int64_t tickUs = kUsPerS;
  bool packed = false;
  bool noiseEvery = false;
  bool extras = false;  // collar locator, ГК or flowmeter: a record every tick
  bool collarSplit = false;
  bool collarCoded = false;
  uint16_t periodWord = 0;
  std::array<uint8_t, 4> params{};
  uint8_t param13 = 0xFF;
};

int64_t Gcd(int64_t a, int64_t b) { return std::gcd(a, b); }

ChannelPlan PlanOf(const SynthInstruction& ins, const ThirdModelVariant& v) {
  ChannelPlan p;
  const uint16_t cs = ins.channelSet;
  if (ins.pressureIntervalS > 0) {
    if (ins.pressureIntervalS > 32767) throw std::invalid_argument("manometer interval above 32767 s");
    p.periodWord = static_cast<uint16_t>(ins.pressureIntervalS);
    p.periodUs[kMan] = ins.pressureIntervalS * kUsPerS;
  } else {
    p.periodWord = static_cast<uint16_t>(0xFF00 + ((-ins.pressureIntervalS) & 0xFF));
    const int n = (p.periodWord + 1) % 32;
    if (n > 6) throw std::invalid_argument("manometer interval below 1/64 s");
    p.periodUs[kMan] = kUsPerS >> n;
  }
  p.on[kMan] = cs & 0x0001;
  const int bits[4] = {0x0002, 0x0004, 0x0008, 0x0010};
  const int slots[4] = {kTherm, kSti, kRist, kVlag};
  for (int i = 0; i < 4; ++i) {
    if (!(cs & bits[i])) continue;
    const int interval = std::clamp(ins.channelIntervalsS[i], 1, 254);
    p.params[i] = static_cast<uint8_t>(interval);
    p.on[slots[i]] = true;
    p.periodUs[slots[i]] = interval * kUsPerS;
  }
  if (cs & 0x1000) {
    const int mode = ins.noiseMode & 3;
    p.param13 = static_cast<uint8_t>(0xFC + mode);
    p.on[kNoise] = true;
    p.periodUs[kNoise] = mode == 3 ? kUsPerS : mode == 2 ? kUsPerS / 2 : mode == 1 ? kUsPerS / 4 : p.periodUs[kMan];
    p.noiseEvery = v.formatVersion < 5 || mode != 0;
  }
  p.on[kCollar] = cs & 0x2000;
  p.on[kGk] = cs & 0x4000;
  p.on[kFlow] = cs & 0x8000;
  p.periodUs[kCollar] = p.periodUs[kGk] = p.periodUs[kFlow] = kUsPerS;
  p.extras = p.on[kCollar] || p.on[kGk] || p.on[kFlow];
  p.collarSplit = v.formatVersion > 3 && v.firmwareBuild > 1;
  p.collarCoded = v.formatVersion >= 5;
  // Supply voltage: once a minute, slower with only slow main channels, once a
  // second on fast gauges of version 5 on.
  int64_t volt = 60 * kUsPerS;
  if (v.formatVersion > 2) {
    if ((cs >> 8) == 0) {
      int64_t smallest = -1;
      auto consider = [&](bool on, int64_t s) {
        if (on && (smallest < 0 || s < smallest)) smallest = s;
      };
      consider(cs & 0x01, (p.periodWord & 0x8000) ? 1 : p.periodWord);
      for (int i = 0; i < 4; ++i) consider(cs & bits[i], p.params[i]);
      if (smallest >= 0 && smallest > 60) volt = smallest * kUsPerS;
    }
    if (v.formatVersion > 4 && (p.periodWord & 0x8000)) volt = kUsPerS;
  }
  p.on[kVolt] = true;
  p.periodUs[kVolt] = volt;
  p.packed = v.firmwareBuild == 3 && (p.periodWord & 0x8000);

  int64_t tick = 0;
  for (int s = 0; s < 10; ++s)
    if (p.on[s]) tick = Gcd(tick, p.periodUs[s]);
  p.tickUs = tick > 0 ? tick : kUsPerS;
  for (int s : {kCollar, kGk, kFlow})
    if (p.on[s] && p.periodUs[s] != p.tickUs)
      throw std::invalid_argument("collar locator, ГК and flowmeter need every channel at whole seconds");
  if (p.on[kNoise] && p.noiseEvery && p.periodUs[kNoise] != p.tickUs)
    throw std::invalid_argument("the noise meter interval must be the shortest interval");
  return p;
}

int RecordLength(uint8_t f, const ChannelPlan& p) {
  int n = 1;
  if (f & 0x01) n += p.packed ? 2 : 4;
  for (int b : {0x02, 0x04, 0x08, 0x10})
    if (f & b) n += 2;
  if (f & 0x80) n += p.packed ? 3 : 1;
  if (p.on[kNoise] && (p.noiseEvery || (f & 0x01))) n += 14;
  if (p.on[kCollar]) n += 2;
  if (p.on[kGk]) n += 2;
  if (p.on[kFlow]) n += 1;
  return n;
}

class ThirdModelRecorder {
 public:
  ThirdModelRecorder(const RunDescription& run, SynthesizedRun& out) : run_(run), out_(out), well_(run.profile, run.seed) {
    const ThirdModelVariant& v = run.third;
    if (v.formatVersion < 0 || v.formatVersion > 7) throw std::invalid_argument("format version 0..7");
    version_ = v.formatVersion;
    build_ = version_ == 0 ? 0 : v.firmwareBuild;
    release_ = version_ == 0 ? 0 : v.firmwareRelease;
    pageSize_ = version_ >= 3 ? v.blockSize : 256;
    if (pageSize_ != 256 && pageSize_ != 512 && pageSize_ != 1024) throw std::invalid_argument("block size");
    if (build_ == 0 && pageSize_ != 256) throw std::invalid_argument("firmware build 0 writes 256-byte pages");
    if (release_ != 0 && build_ == 0) throw std::invalid_argument("page stamps need a firmware build above 0");
    if (release_ == 0 && version_ >= 3)
      throw std::invalid_argument("32-byte instruction records end with format version 2");
    if ((release_ == 1 || release_ == 2) && version_ < 3)
      throw std::invalid_argument("releases 1 and 2 keep their addresses only from format version 3 on");
    base_ = version_ < 3 ? 512 : 0;
    recordSize_ = release_ == 0 ? 32 : 16;
    slots_ = version_ < 3 ? (recordSize_ == 32 ? 15 : 30) : (recordSize_ == 32 ? 7 : 14);
    slots_ = std::min(slots_, 15);
    if (static_cast<int>(run.instructions.size()) > slots_) throw std::invalid_argument("too many instructions");
    if (run.instructions.empty()) throw std::invalid_argument("no instructions");
    refMs_ = ToFileTimeMs(run.switchOn);
    if (ToFileTimeMs(run.manufactured) > refMs_) throw std::invalid_argument("switched on before manufacture");
    if (version_ >= 3 && run.switchOn.year - run.manufactured.year > 31)
      throw std::invalid_argument("switch-on more than 31 years after manufacture");

    tool_ = 0x0001;
    if (v.fastThermometer) tool_ |= 0x0002;
    if (v.noiseTool) tool_ |= 0x1000;
    for (const SynthInstruction& ins : run.instructions) {
      if (ins.waiting) continue;
      if (v.noiseTool && (ins.channelSet & 0xE01C))
        throw std::invalid_argument("a noise-meter tool carries no ГК, flowmeter, collar locator, СТИ or meters");
      if (!v.noiseTool && (ins.channelSet & 0x1000)) throw std::invalid_argument("no noise meter on this tool");
      if ((ins.channelSet & 0x0002) && !v.fastThermometer) throw std::invalid_argument("no fast thermometer");
      tool_ |= ins.channelSet;
    }
    id_ = MakeId();
    out_.truth.referenceTimeMs = refMs_;
  }

  void Run() {
    const double readoutMs = run_.readoutS < 0 ? 1e300 : run_.readoutS * 1000;
    int64_t t = 0;         // ms after switch-on; instructions start at whole seconds
    int64_t nextFree = 0;  // image offset of the next free page
    int64_t prevEnd = -1;  // releases 1 and 2: device address where the previous record ends
    std::vector<uint8_t> raw(static_cast<size_t>(recordSize_) * run_.instructions.size(), 0xFF);
    for (size_t a = 0; a < run_.instructions.size(); ++a) {
      const SynthInstruction& ins = run_.instructions[a];
      InstructionRecord rec = RecordOf(ins);
      rec.flags |= 0x01;  // not finished
      uint8_t* r = raw.data() + a * recordSize_;
      const bool started = !full_ && t < readoutMs;
      if (!started) {  // never reached: stays as programmed
        EncodeInstruction(rec, std::span<uint8_t>(r, recordSize_), id_);
        continue;
      }
      current_ = static_cast<int>(a);
      const int64_t tEnd = t + ins.durationS * 1000;
      const bool chain = release_ == 1 || release_ == 2;
      const int64_t chainStart = a == 0 ? 0 : ((prevEnd / pageSize_) + 1) * pageSize_;
      bool finished;
      int64_t startPage = 0, endPage = 0;
      if (ins.waiting) {
        finished = tEnd <= readoutMs;
      } else {
        const int64_t start = std::max(chain ? chainStart - base_ : nextFree, nextFree);
        nextFree = start;
        firstPageOffset_ = start;
        lastPageOffset_ = -1;
        firstRecordMs_ = -1;
        Measure(ins, static_cast<int>(a), t, std::min<double>(static_cast<double>(tEnd), readoutMs), nextFree);
        finished = tEnd <= readoutMs && !full_;
        if (lastPageOffset_ < 0) nextFree = start + pageSize_;  // nothing recorded: the page stays unused
        startPage = (start + base_) / 256;
        endPage = ((lastPageOffset_ >= 0 ? lastPageOffset_ : start) + base_) / 256;
      }
      if (finished) rec.flags &= ~0x01;
      EncodeInstruction(rec, std::span<uint8_t>(r, recordSize_), id_);
      // The instrument's own entries.
      if (chain) r[0] &= ~0x08;  // the addresses follow from the list
      const uint16_t endWord = finished ? static_cast<uint16_t>(endPage) : 0xFFFF;
      if (ins.waiting) {
        if (chain) {  // a wait keeps the chain of addresses where it is
          const int64_t end = chainStart >= pageSize_ ? chainStart - pageSize_ : 0;
          PutU16(r + 14, static_cast<uint16_t>(end / 256));
          prevEnd = end + pageSize_ - 1;
        }
      } else if (release_ == 0) {
        PutU16(r + 16, static_cast<uint16_t>(startPage));
        PutU32(r + 18, Stamp(firstRecordMs_ >= 0 ? firstRecordMs_ : t));
        PutU16(r + 22, endWord);
      } else if (release_ >= 3) {
        PutU16(r + 3, static_cast<uint16_t>(startPage));
        PutU16(r + 14, endWord);
      } else {
        PutU16(r + 14, endWord);
        prevEnd = endPage * 256 + pageSize_ - 1;
      }
      t = tEnd;
    }
    readoutMs_ = std::min<double>(readoutMs, static_cast<double>(t));
    Finish(raw, nextFree);
  }

 private:
  InstrumentId MakeId() const {
    InstrumentId id;
    id.present = true;
    id.number = run_.instrumentNumber;
    id.version = static_cast<uint16_t>(version_);
    id.channels = tool_;
    id.calibrationKind = (tool_ & 0x0002) ? 11 : 10;
    id.sensorType = 60;
    id.sensorLetterP = 1;
    id.sensorNumber = 100000 + run_.instrumentNumber % 100000;
    id.day = static_cast<uint16_t>(run_.manufactured.day);
    id.month = static_cast<uint16_t>(run_.manufactured.month);
    id.year = static_cast<uint16_t>(run_.manufactured.year);
    id.pressureRange = 40;
    id.designFigure = 36;
    id.extended = version_ > 0;
    id.extVersion = version_ > 0 ? 3 : 0;
    id.firmwareBuild = static_cast<uint8_t>(build_);
    id.firmwareRelease = static_cast<uint8_t>(release_);
    id.instructionSlots = slots_;
    id.blockSize = pageSize_;
    id.blockCount = 4094;
    id.memoryKiB = 4096;
    if (version_ > 0) id.modelName = "КВЕР-Б3-36";
    return id;
  }

  InstructionRecord RecordOf(const SynthInstruction& ins) const {
    InstructionRecord rec;
    if (ins.waiting) {
      rec.flags = 0x80;
      rec.channelSet = 1;
      int64_t s = std::max<int64_t>(ins.durationS, 1);
      if (s <= 32766) {
        rec.value = 1;
        rec.period = static_cast<uint16_t>(s);
      } else {
        int e = 1;
        while (e < 15 && (s >> e) > 32767) e += 2;
        rec.period = static_cast<uint16_t>(1u << e);
        rec.value = static_cast<int32_t>(s >> e);
      }
      return rec;
    }
    const ChannelPlan p = PlanOf(ins, run_.third);
    rec.flags = 0x00;
    rec.channelSet = ins.channelSet;
    rec.period = p.periodWord;
    for (int i = 0; i < 4; ++i) rec.params[i] = p.params[i];
    rec.param13 = p.param13;
    const int64_t intervals = ins.pressureIntervalS > 0 ? ins.durationS / ins.pressureIntervalS : ins.durationS;
    rec.value = static_cast<int32_t>(std::clamp<int64_t>(intervals, 1, 0xFFFE));
    return rec;
  }

  uint32_t Stamp(int64_t tMs) const { return EncodeTime(FromFileTimeMs(refMs_ + tMs), id_); }

  // ---- pages ----

  struct PageState {
    bool open = false;
    int64_t offset = 0;
    int used = 0;
    int longest = 0;
    int64_t firstRecordUs = 0;
    std::array<int64_t, 10> n{};
    std::array<int64_t, 10> lastUs{};
  };

  void EnsureImage(int64_t end) {
    if (static_cast<int64_t>(out_.image.size()) < end) out_.image.resize(static_cast<size_t>(end), 0xFF);
  }

  bool OpenPage(int index, int64_t& nextFree, int64_t tUs) {
    // Page numbers are 16-bit multiples of 256 bytes: the memory ends there.
    if ((nextFree + base_) / 256 > 0xFFFE) {
      full_ = true;
      return false;
    }
    page_ = PageState{};
    page_.open = true;
    page_.offset = nextFree;
    page_.firstRecordUs = tUs;
    nextFree += pageSize_;
    EnsureImage(nextFree);
    uint8_t* p = out_.image.data() + page_.offset;
    const bool startPage = page_.offset == firstPageOffset_;
    if (build_ != 0 && (startPage || build_ == 4)) {
      PutU32(p + 2, Stamp(tUs / 1000));
      page_.used = 4;
    }
    pageIndex_ = index;
    if (firstRecordMs_ < 0) firstRecordMs_ = tUs / 1000;
    return true;
  }

  void ClosePage(int64_t nowUs) {
    if (!page_.open) return;
    uint8_t* p = out_.image.data() + page_.offset;
    p[0] = static_cast<uint8_t>((pageIndex_ & 0x0F) | (build_ != 0 ? ((page_.used >> 8) & 0x0F) << 4 : 0));
    p[1] = static_cast<uint8_t>(page_.used & 0xFF);
    int64_t closing = -1;
    for (int s = 0; s < 10; ++s)
      if (page_.n[s] >= 2) closing = std::max(closing, page_.lastUs[s] + plan_.periodUs[s]);
    if (closing < 0) closing = page_.used > 0 ? page_.firstRecordUs : nowUs;
    PutU32(p + pageSize_ - 4, Stamp(closing / 1000));
    lastPageFull_ = page_.used >= pageSize_ - (page_.longest + 1) - 5;
    lastPageOffset_ = page_.offset;
    dataEnd_ = page_.offset + 2 + page_.used;
    page_.open = false;
  }

  // An empty page of the instruction: the pause after a full page.
  void EmptyPage(int index, int64_t& nextFree, int64_t nowUs) {
    if (!OpenPage(index, nextFree, nowUs)) return;
    ClosePage(nowUs);
  }

  // ---- the records of one measuring instruction ----

  void EndSegments() { segment_.fill(-1); }

  void Sample(int slot, int64_t tUs, const uint8_t* bytes, double p = 0, double t = 0) {
    page_.n[slot]++;
    page_.lastUs[slot] = tUs;
    if (!run_.keepTruth) return;
    auto& list = out_.truth.slots[slot];
    if (segment_[slot] < 0) {
      TruthSegment seg;
      seg.startMs = tUs / 1000;
      seg.periodMs = plan_.periodUs[slot] / 1000.0;
      seg.sampleSize = static_cast<int16_t>(kSize[slot]);
      seg.instruction = pageIndex_;
      // A resumed pass starts at a stamp of whole seconds minus the page's
      // span, which is exact only when the channels run at whole seconds.
      seg.startToleranceMs = continuing_ && plan_.tickUs % kUsPerS != 0 ? 1200 : 0;
      list.push_back(std::move(seg));
      segment_[slot] = static_cast<int>(list.size()) - 1;
    }
    TruthSegment& seg = list[segment_[slot]];
    seg.samples.insert(seg.samples.end(), bytes, bytes + kSize[slot]);
    if (slot == kMan) {
      seg.pressure.push_back(p);
      seg.temperature.push_back(t);
    }
  }

  void Measure(const SynthInstruction& ins, int index, int64_t t0Ms, double endMs, int64_t& nextFree) {
    plan_ = PlanOf(ins, run_.third);
    const ChannelPlan& p = plan_;
    const SynthCalibration& cal = out_.calibration;
    std::array<int64_t, 10> ratio{};
    for (int s = 0; s < 10; ++s) ratio[s] = p.on[s] ? std::max<int64_t>(p.periodUs[s] / p.tickUs, 1) : 0;
    EndSegments();
    continuing_ = false;
    bool needBreak = false;
    lastPageFull_ = false;
    int64_t segStartUs = t0Ms * 1000;
    int64_t k = 0;
    const int capacity = pageSize_ - 6;
    uint8_t rec[64];
    while (!full_) {
      const int64_t tUs = segStartUs + k * p.tickUs;
      if (static_cast<double>(tUs) >= endMs * 1000) break;
      // A pause: close the page, resume at the next whole second after it.
      const SynthPause* pause = nullptr;
      for (const SynthPause& q : run_.pauses)
        if (tUs >= q.startS * 1e6 && tUs < (q.startS + q.durationS) * 1e6) pause = &q;
      if (pause) {
        ClosePage(tUs);
        if (page_.offset >= firstPageOffset_ && lastPageOffset_ >= 0) needBreak = true;
        const int64_t resumeUs = static_cast<int64_t>(std::ceil((pause->startS + pause->durationS) * 1000.0)) * 1000;
        segStartUs = (resumeUs + kUsPerS - 1) / kUsPerS * kUsPerS;
        k = 0;
        EndSegments();
        continuing_ = lastPageOffset_ >= 0;
        continue;
      }
      // The flag byte of this tick.
      uint8_t f = 0;
      if (p.on[kMan] && k % ratio[kMan] == 0) f |= 0x01;
      if (p.on[kTherm] && k % ratio[kTherm] == 0) f |= 0x02;
      if (p.on[kSti] && k % ratio[kSti] == 0) f |= 0x04;
      if (p.on[kRist] && k % ratio[kRist] == 0) f |= 0x08;
      if (p.on[kVlag] && k % ratio[kVlag] == 0) f |= 0x10;
      if (k % ratio[kVolt] == 0) f |= 0x80;
      const bool noise = p.on[kNoise] && (p.noiseEvery || (f & 0x01));
      if (f == 0 && !p.extras && !noise) {
        ++k;
        continue;
      }
      const int len = RecordLength(f, p);
      if (page_.open && page_.used + len > capacity) {
        ClosePage(tUs);
        if (!lastPageFull_) {
          // Readers take this page for a pause: resynchronise at the next whole second.
          segStartUs = (tUs + kUsPerS - 1) / kUsPerS * kUsPerS;
            k = 0;
          EndSegments();
          continuing_ = true;
          continue;
        }
      }
      if (!page_.open) {
        if (needBreak && lastPageFull_) EmptyPage(index, nextFree, tUs);
        needBreak = false;
        if (!OpenPage(index, nextFree, tUs)) break;
      }
      // The record.
      const double tMs = tUs / 1000.0;
      uint8_t* q = rec;
      *q++ = f;
      uint8_t sample[14];
      if (f & 0x01) {
        const double pr = well_.Pressure(tMs);
        uint16_t pcode, tcode;
        double te;
        if (p.packed) {
          // Temperatures ride on the voltage records; this one's comes with it.
          if (f & 0x80) HoldTemperature(tMs);
          // The held temperature code stands for this temperature at today's pressure.
          te = heldTemperature_ + cal.e * (pr - heldPressure_);
          tcode = heldTemperatureCode_;
          pcode = cal.Codes(pr, te)[0];
          PutU16(q, pcode);
          q += 2;
        } else {
          te = well_.Temperature(tMs);
          const auto codes = cal.Codes(pr, te);
          pcode = codes[0];
          tcode = codes[1];
          PutU16(q, pcode);
          PutU16(q + 2, tcode);
          q += 4;
        }
        PutU16(sample, pcode);
        PutU16(sample + 2, tcode);
        Sample(kMan, tUs, sample, pr, te);
      }
      auto put2 = [&](int slot, uint16_t v) {
        PutU16(q, v);
        Sample(slot, tUs, q);
        q += 2;
      };
      if (f & 0x02) put2(kTherm, cal.FastCode(well_.FastTemperature(tMs)));
      if (f & 0x04) put2(kSti, LinearCode(well_.Sti(tMs), cal.stiK, cal.stiB));
      if (f & 0x08) put2(kRist, LinearCode(well_.Resistivity(tMs), cal.ristK, cal.ristB));
      if (f & 0x10) put2(kVlag, LinearCode(well_.Moisture(tMs), cal.vlagK, cal.vlagB));
      if (f & 0x80) {
        *q = well_.SupplyCode(tMs);
        Sample(kVolt, tUs, q);
        q += 1;
        if (p.packed) {
          if (!(f & 0x01)) HoldTemperature(tMs);
          PutU16(q, heldTemperatureCode_);
          q += 2;
        }
      }
      if (noise) {
        const auto codes = well_.NoiseCodes(tMs);
        for (int i = 0; i < 7; ++i) PutU16(q + 2 * i, codes[i]);
        Sample(kNoise, tUs, q);
        q += 14;
      }
      if (p.on[kCollar]) {
        if (p.collarSplit) {
          const int v = well_.CollarSignal(tMs);
          const int lo = std::max(0, v - 20 - static_cast<int>(5 * std::fabs(KeyedNoise(run_.seed, 7, k)))),
                    hi = std::min(1016, v + 20);
          if (p.collarCoded) {
            q[0] = EncodeCollarByte(lo);
            q[1] = EncodeCollarByte(hi);
          } else {
            q[0] = static_cast<uint8_t>(std::clamp(lo / 4, 0, 255));
            q[1] = static_cast<uint8_t>(std::clamp(hi / 4, 0, 255));
          }
          Sample(kCollar, tUs, q);
          q += 2;
        } else {
          put2(kCollar, static_cast<uint16_t>(well_.CollarSignal(tMs)));
        }
      }
      if (p.on[kGk]) put2(kGk, well_.GammaRate(tMs));
      if (p.on[kFlow]) {
        *q = well_.FlowFrequency(tMs);
        Sample(kFlow, tUs, q);
        q += 1;
      }
      if (q - rec != len) throw std::logic_error("record length");
      std::copy(rec, rec + len, out_.image.data() + page_.offset + 2 + page_.used);
      page_.used += len;
      page_.longest = std::max(page_.longest, len);
      ++k;
    }
    ClosePage(static_cast<int64_t>(std::min<double>(endMs * 1000, 9e18)));
    EndSegments();
  }

  void HoldTemperature(double tMs) {
    heldTemperature_ = well_.Temperature(tMs);
    heldPressure_ = well_.Pressure(tMs);
    heldTemperatureCode_ = out_.calibration.Codes(heldPressure_, heldTemperature_)[1];
  }

  static uint16_t LinearCode(double value, double k, double b) {
    if (k == 0) return 0;
    return static_cast<uint16_t>(std::clamp(std::round((value - b) / k), 0.0, 65535.0));
  }

  // ---- instruction area, state block, characteristics ----

  void Finish(const std::vector<uint8_t>& raw, int64_t nextFree) {
    // The image runs to the end of the last page written (or is padded to the
    // memory the description asks for).
    EnsureImage(std::max<int64_t>(nextFree, run_.imageBytes));
    const int64_t memory = std::max<int64_t>(static_cast<int64_t>(out_.image.size()) + base_, 65536);
    if (version_ >= 3) {
      id_.blockCount = static_cast<int>(std::min<int64_t>((memory + pageSize_ - 1) / pageSize_, 65535));
    } else {
      id_.memoryKiB = static_cast<uint16_t>(std::min<int64_t>((memory + 1023) / 1024, 65535));
    }
    const auto chars = EncodeCharacteristics(id_);
    std::copy(chars.begin(), chars.end(), out_.charBuf.begin());

    auto& st = out_.statusBuf;
    st.fill(0);
    std::fill(st.begin(), st.begin() + 512, 0xFF);
    if (version_ >= 3) std::fill(st.begin() + 256, st.begin() + 512, 0);
    std::copy(raw.begin(), raw.end(), st.begin());
    PutU32(st.data() + SwitchOnTimeOffset(id_), EncodeTime(run_.switchOn, id_));
    uint8_t* state = st.data() + 512;
    const int64_t nowMs = static_cast<int64_t>(std::min<double>(readoutMs_, 4e12));
    PutU32(state + 0, Stamp(nowMs));
    state[4] = static_cast<uint8_t>(static_cast<int8_t>(current_));
    const int64_t wp = (dataEnd_ > 0 ? dataEnd_ : nextFree) + base_;
    state[5] = static_cast<uint8_t>(wp % 256);
    PutU16(state + 6, static_cast<uint16_t>(std::min<int64_t>(wp / 256, 0xFFFF)));
    PutU16(state + 24 + 2 * 7, static_cast<uint16_t>(well_.SupplyCode(static_cast<double>(nowMs)) << 8));
    state[63] = 0x04;  // battery good
  }

  const RunDescription& run_;
  SynthesizedRun& out_;
  WellModel well_;
  InstrumentId id_;
  int version_ = 3, build_ = 1, release_ = 3, pageSize_ = 256, recordSize_ = 16, slots_ = 14;
  int64_t base_ = 0;
  uint16_t tool_ = 1;
  int64_t refMs_ = 0;
  int current_ = -1;
  bool full_ = false;
  double readoutMs_ = 0;

  ChannelPlan plan_;
  PageState page_;
  int pageIndex_ = 0;
  int64_t firstPageOffset_ = -1;
  int64_t lastPageOffset_ = -1;
  int64_t dataEnd_ = 0;
  bool lastPageFull_ = false;
  int64_t firstRecordMs_ = -1;
  std::array<int, 10> segment_{};
  bool continuing_ = false;
  double heldTemperature_ = 20;
  double heldPressure_ = 0;
  uint16_t heldTemperatureCode_ = 0;
};

}  // namespace

void SynthesizeThirdModel(const RunDescription& run, SynthesizedRun& out) {
  ThirdModelRecorder recorder(run, out);
  recorder.Run();
}

}  // namespace qv::sim
