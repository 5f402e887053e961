/*
 * Turns a depth log into evenly sampled depth, mark and speed channels, and builds or edits depth
 * data from values typed into fields. BuildDepthChannels resamples the log twice, for depth and
 * for marks, and then computes speed from the depth samples, so depth has to come first.
 * GenerateDepth instead parses two points and draws a straight line between them. Both cut their
 * samples into fragments through SeriesOf. The inner steps throw TextError, and the outer
 * functions that are given a Notifier turn it into a message and return what they have.
 */
#include "depth/depth_channels.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <new>

#include "common/filetime.h"
#include "common/last_error.h"
#include "common/services.h"
#include "depth/depth_log.h"
#include "settings/settings.h"

namespace qv {

namespace {

// The interval of the generator is too large for one channel.
class TooLargeInterval : public TextError {
 public:
  TooLargeInterval() : TextError(kGenerationTooLarge) {}
};

// A scale of zero or below counts as 1, so such a setting leaves the values unscaled instead of
// flattening or mirroring the curve.
double Multiplier(double k) { return k <= 0 ? 1.0 : k; }

std::string ChannelFailure(const char* verb, const std::string& fullName, const std::string& text) {
  return std::string(verb) + fullName + " произошёл сбой с программе:\n" + text;
}

}  // namespace

// Sample i stands for the instant t0 + i * P, and i is also the number of samples written so far.
// Each record first fills any long gap before it, then adds at most one sample; a record no later
// than the next grid instant adds none. With P = 250, records of 10 m at 0 ms and 14 m at 1000 ms
// give 10, 11, 12, 13: the end instant itself gets no sample.
SampledSeries ResampleDepthLog(const TDepthLog& log, int64_t offset, ResampleKind kind, double kIn) {
  const double k = Multiplier(kIn);
  auto p0 = log.GetPoint(0);
  if (!p0) throw TextError("Нет начальной точки");
  auto pn = log.GetPoint(static_cast<int64_t>(log.count()) - 1);
  if (!pn) throw TextError("Нет конечной точки");
  const int64_t t0 = p0->timeMs, tn = pn->timeMs;
  if (tn <= t0) throw TextError("Время конца записи меньше времени начала");
  constexpr int64_t P = kDepthSamplePeriodMs;
  const int64_t n = (tn - t0) / P;
  SampledSeries out;
  out.start = offset + t0;
  out.period = P;
  std::vector<float>& a = out.samples;
  a.resize(static_cast<size_t>(n));
  const bool depth = kind == ResampleKind::Depth;
  int64_t i = 0;
  const int64_t count = log.count();
  for (int64_t j = 0; j < count && i < n; ++j) {
    auto p = log.GetPoint(j);
    if (!p) throw TextError("Не удалось обработать точку " + std::to_string(j));
    const int64_t tj = p->timeMs;
    // A mark becomes exactly 1 or 0; the scale is positive here, so it does not change the height
    // of marks.
    const double v = depth ? static_cast<double>(p->depthM) * k : ((p->mark ? 1.0 : 0.0) * k != 0 ? 1.0 : 0.0);
    if (i == 0) {
      a[0] = static_cast<float>(v);
      i = 1;
      continue;
    }
    // A gap of more than two samples: interpolate depth up to the record,
    // no marks in between.
    if (tj - t0 > i * P + 500) {
      // The line starts from the last written sample, at tp, and not from the previous record, so
      // the curve has no jump where the filling begins. The loop stops one period short of the
      // record and leaves that sample to the step below.
      const int64_t i0 = i;
      const int64_t tp = t0 + (i0 - 1) * P;
      const double base = a[static_cast<size_t>(i0 - 1)];
      for (int64_t tc = tp + P; tj - P > tc && i < n; ++i, tc += P)
        a[static_cast<size_t>(i)] =
            depth ? static_cast<float>(base + (v - base) * static_cast<double>(tc - tp) / static_cast<double>(tj - tp))
                  : 0.0f;
    }
    // One sample at the record.
    if (tj - t0 > i * P && i < n) {
      const double prev = a[static_cast<size_t>(i - 1)];
      // Depth moves only the share of the way that one period takes up between the previous sample
      // and the record. In the example above the last sample is 12 + (14 - 12) * 250 / 500 = 13. A
      // mark is written at full value.
      a[static_cast<size_t>(i)] =
          depth ? static_cast<float>(prev + (v - prev) * static_cast<double>(P) /
                                                static_cast<double>(tj - (t0 + (i - 1) * P)))
                : static_cast<float>(v);
      ++i;
    }
  }
  // Fewer than n samples may have been written. With P = 250, records at 0 and 750 ms give n = 3,
  // but the gap is not over the limit, so only two samples exist and the unused tail is cut off.
  a.resize(static_cast<size_t>(i));
  return out;
}

// Four depth samples make one speed sample, so index i counts seconds and 4 * i is the matching
// depth index. At least 20 depth samples are required; an empty series therefore ends in the
// exception and not in a read of d[0].
SampledSeries SpeedFromDepth(const SampledSeries& depth, double kIn, int averaging, const std::string& depthCaption) {
  const double k = Multiplier(kIn);
  const int n = averaging <= 0 ? 1 : averaging;
  const size_t m = depth.samples.size() / 4;
  if (m < 5) throw TextError("Слишком мало исходных точек в канале '" + depthCaption + "' для расчета");
  const float* d = depth.samples.data();
  SampledSeries out;
  out.start = depth.start;
  out.period = kSpeedSamplePeriodMs;
  out.samples.resize(m);
  float* s = out.samples.data();
  s[0] = 0;
  for (size_t i = 1; i < m; ++i) {
    // metres per second over the last 5 s, or since the start
    double v = i > 5 ? (static_cast<double>(d[4 * i]) - d[4 * i - 20]) * 0.2
                     : (static_cast<double>(d[4 * i]) - d[0]) / static_cast<double>(i);
    // Metres per second become metres per hour before scaling: 0.5 m/s gives 1800 with a scale of
    // 1.
    s[i] = static_cast<float>(v * 3600 * k);
  }
  if (n > 1) {
    // Exponential smoothing in place, where a larger n weighs new values less. It starts from
    // zero, so the curve rises gradually: with n = 3 alpha is 0.5, and speeds 0, 100, 100 become
    // 0, 50, 75.
    const double alpha = 2.0 / (n + 1);
    double y = 0;
    for (size_t i = 0; i < m; ++i) {
      y = alpha * s[i] + (1 - alpha) * y;
      s[i] = static_cast<float>(y);
    }
  }
  return out;
}

// Each fragment holds at most kMaxFragmentSamples, and its start is computed from the index of its
// first sample, so consecutive fragments join without a gap. An empty series gives an empty list.
TYTFragmentList SeriesOf(const SampledSeries& s) {
  TYTFragmentList list;
  const size_t total = s.samples.size();
  for (size_t at = 0; at < total; at += static_cast<size_t>(kMaxFragmentSamples)) {
    const size_t n = std::min(total - at, static_cast<size_t>(kMaxFragmentSamples));
    TYTFragment f;
    f.SetType(kSampleF32);
    f.start = s.start + static_cast<int64_t>(at) * s.period;
    f.period = s.period;
    if (!f.SetSamples(s.samples.data() + at, static_cast<int32_t>(n))) throw std::bad_alloc();
    list.Add(f);
  }
  return list;
}

std::unique_ptr<TChanel> MakeDerivedChannel(int number, const PropChan& prop) {
  auto ch = std::make_unique<TChanel>();
  ch->number = number;
  std::string unit = prop.Unit();
  ch->caption = unit.empty() ? prop.ShortName() : prop.ShortName() + "," + unit;
  ch->text = prop.FullName();
  ch->checked = false;
  return ch;
}

// An empty log returns before any channel is made. Otherwise all three channels are created even
// if their calculation fails; a failed one keeps its caption but has no series.
DepthChannels BuildDepthChannels(const TDepthLog& log, int64_t offset, const CXQVLparams& params,
                                 Notifier& notifier) {
  DepthChannels out;
  if (log.empty()) return out;
  auto report = [&](int number, const std::string& text) {
    notifier.Show("Сбой", ChannelFailure("При вычислении данных по каналу ", params.PropChan[number].FullName(), text),
                  MsgIcon::Information);
  };
  auto build = [&](int number, ResampleKind kind, SampledSeries& series) {
    auto ch = MakeDerivedChannel(number, params.PropChan[number]);
    try {
      series = ResampleDepthLog(log, offset, kind, params.PropChan[number].scale);
      ch->series = SeriesOf(series);
    } catch (const TextError& e) {
      // Clearing matters for the speed: SpeedFromDepth then refuses the empty depth series and
      // reports its own failure, instead of using samples whose channel could not be built.
      series.samples.clear();
      report(number, e.Message());
    } catch (const std::bad_alloc&) {
      series.samples.clear();
      report(number, "Не хватает памяти");
    }
    return ch;
  };
  SampledSeries depth, marks;
  out.depth = build(kDepthChannel, ResampleKind::Depth, depth);
  out.marks = build(kMarkChannel, ResampleKind::Marks, marks);
  out.speed = MakeDerivedChannel(kSpeedChannel, params.PropChan[kSpeedChannel]);
  try {
    const PropChan& sp = params.PropChan[kSpeedChannel];
    SampledSeries speed = SpeedFromDepth(depth, sp.scale, sp.averaging, out.depth->caption);
    out.speed->series = SeriesOf(speed);
  } catch (const TextError& e) {
    report(kSpeedChannel, e.Message());
  } catch (const std::bad_alloc&) {
    report(kSpeedChannel, "Не хватает памяти");
  }
  return out;
}

// The slope is taken per whole step, so sample n carries depth2 and four more samples continue the
// line past it. From 100 m at 0 s to 120 m at 10 s with a 1 s step, n is 10, the slope 2, and the
// 15 samples end at 128. The limit on n keeps n + 5 within one fragment.
SampledSeries GenerateDepthLine(int64_t time1, double depth1, int64_t time2, double depth2, int64_t stepMs) {
  if (stepMs <= 0) throw TextError("Неправильный шаг по времени");
  const int64_t n = (time2 - time1) / stepMs;
  // Guard the sum against spans near the limits of 64 bits.
  if (n > kMaxFragmentSamples - 5) throw TooLargeInterval();
  // Points less than one step apart give no slope; such a line says nothing.
  if (n <= 0) throw TextError("Точки отстоят друг от друга меньше чем на шаг по времени");
  const int64_t count = n + 5;
  SampledSeries out;
  out.start = time1;
  out.period = stepMs;
  out.samples.resize(static_cast<size_t>(count));
  const double slope = (depth2 - depth1) / static_cast<double>(n);
  for (int64_t i = 0; i < count; ++i) out.samples[static_cast<size_t>(i)] = static_cast<float>(depth1 + i * slope);
  return out;
}

// On failure the caller's value stays untouched. Blanks and tabs around the number are allowed,
// but a lone sign or any other character is refused.
bool ParseWholeNumber(const std::string& text, int64_t& value) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  if (b == e) return false;
  size_t i = b;
  bool neg = false;
  if (text[i] == '+' || text[i] == '-') neg = text[i++] == '-';
  if (i == e) return false;
  int64_t v = 0;
  for (; i < e; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    // The test runs before the multiplication, so v cannot overflow. 2147483647 passes, since
    // 214748364 equals the limit for a last digit of 7; a last digit of 8 lowers the limit by one
    // and is refused.
    if (v > (std::numeric_limits<int32_t>::max() - (text[i] - '0')) / 10) return false;  // 32-bit like the field
    v = v * 10 + (text[i] - '0');
  }
  value = neg ? -v : v;
  return true;
}

GeneratedDepth GenerateDepth(const GeneratorRequest& rq, const CXQVLparams& params, Notifier& notifier) {
  GeneratedDepth out;
  struct Read {
    int64_t month = 1, day = 1, hour = 0, minute = 0, second = 0, depth = 0;
  } pts[2];
  const GeneratorPoint* fields[2] = {&rq.point1, &rq.point2};
  for (int p = 0; p < 2; ++p) {
    const GeneratorPoint& f = *fields[p];
    struct Field {
      const std::string* text;
      int64_t* value;
      const char* word;
      bool dateOnly;
    } order[] = {{&f.month, &pts[p].month, "месяц", true}, {&f.day, &pts[p].day, "день", true},
                 {&f.hour, &pts[p].hour, "час", false},    {&f.minute, &pts[p].minute, "минута", false},
                 {&f.second, &pts[p].second, "секунда", false}, {&f.depth, &pts[p].depth, "глубина", false}};
    for (const Field& fd : order) {
      // Without the date format the month and day are not even parsed, so their contents cannot
      // cause an error.
      if (fd.dateOnly && !rq.dateFormat) continue;
      if (!ParseWholeNumber(*fd.text, *fd.value)) {
        notifier.Show("Ошибка", std::string("В поле ") + (p == 0 ? "Точка1." : "Точка2.") + fd.word +
                                    " неправильное число",
                      MsgIcon::Warning);
        return out;
      }
    }
  }
  const std::string& fullName = params.PropChan[kDepthChannel].FullName();
  try {
    int64_t times[2];
    const int startYear = FromFileTimeMs(rq.graphStartMs).year;
    for (int p = 0; p < 2; ++p) {
      if (rq.dateFormat) {
        CivilTime t;
        t.year = startYear;
        // Clamping keeps wrong values wrong while making them small: -1 and 99 lie outside the
        // range of a month, as of a day, so IsValidCivil still sees the mistake.
        t.month = static_cast<int>(std::clamp<int64_t>(pts[p].month, -1, 99));
        t.day = static_cast<int>(std::clamp<int64_t>(pts[p].day, -1, 99));
        t.hour = static_cast<int>(std::clamp<int64_t>(pts[p].hour, -1, 99));
        t.minute = static_cast<int>(std::clamp<int64_t>(pts[p].minute, -1, 99));
        t.second = static_cast<int>(std::clamp<int64_t>(pts[p].second, -1, 99));
        t.ms = 0;
        if (!IsValidCivil(t))
          throw TextError(std::string("Неправильная дата или время точки ") + (p == 0 ? "1" : "2"));
        times[p] = ToFileTimeMs(t) - rq.graphStartMs;
      } else {
        // Here the fields form a plain offset from the graph start, with no range check: 1 h 2 min
        // 3 s is 3723000 ms, and 25 hours is accepted.
        times[p] = (pts[p].hour * 3600 + pts[p].minute * 60 + pts[p].second) * 1000;
      }
    }
    double d1 = static_cast<double>(pts[0].depth), d2 = static_cast<double>(pts[1].depth);
    // The points may be entered in either order. Depths are swapped together with times, because
    // GenerateDepthLine refuses a line that runs backwards.
    if (times[1] < times[0]) {
      std::swap(times[0], times[1]);
      std::swap(d1, d2);
    }
    // Any step text other than the three below means 250 ms.
    int64_t step = 250;
    if (rq.step == "1") step = 1000;
    else if (rq.step == "5") step = 5000;
    else if (rq.step == "30") step = 30000;
    SampledSeries line = GenerateDepthLine(times[0], d1, times[1], d2, step);
    auto ch = MakeDerivedChannel(kDepthChannel, params.PropChan[kDepthChannel]);
    ch->series = SeriesOf(line);
    // The result is filled only after every throwing step has succeeded, so a failure returns it
    // without a channel.
    out.depth = std::move(ch);
    out.time1 = times[0];
  } catch (const TooLargeInterval& e) {
    // This handler must stay ahead of the one for TextError, its base class, or the message would
    // get the channel failure text around it.
    notifier.Show("Ошибка", e.Message(), MsgIcon::Information);
  } catch (const TextError& e) {
    notifier.Show("Сбой", ChannelFailure("При генерации данных по каналу ", fullName, e.Message()), MsgIcon::Information);
  } catch (const std::bad_alloc&) {
    notifier.Show("Сбой", ChannelFailure("При генерации данных по каналу ", fullName, "Не хватает памяти"),
                  MsgIcon::Information);
  }
  return out;
}

// Unreadable text counts as a shift of 0, and fieldText returns the number in normal form. For
// example " +05 " with unit index 1 gives 300000 ms and the text "5".
DepthShift ReadDepthShift(const std::string& field, int unitIndex) {
  DepthShift s;
  int64_t v = 0;
  if (!ParseWholeNumber(field, v)) v = 0;
  s.value = static_cast<int>(v);
  static const int64_t kUnitS[3] = {1, 60, 3600};
  s.shiftMs = v * kUnitS[std::clamp(unitIndex, 0, 2)] * 1000;
  s.fieldText = std::to_string(v);
  return s;
}

// Fields are numbered from 1: 1 and 2 bound the source interval, 3 and 4 the required one, odd
// numbers being the start. Either format returns an absolute time, unlike the offsets used in
// GenerateDepth.
int64_t ReadStretchInstant(const StretchFields& f, int field, bool dateFormat, int64_t graphStartMs) {
  auto fail = [&](const char* word) {
    throw TextError(std::string("В поле") + (field <= 2 ? " Исходный" : " Необходимый") + " интервал" +
                    (field % 2 == 1 ? "-От-" : "-До-") + word + " неправильное число");
  };
  // Each field is read as an unsigned 16-bit number, so a negative one fails.
  auto read = [&](const std::string& text, int64_t limit, const char* word) -> int {
    int64_t v = 0;
    if (!ParseWholeNumber(text, v) || v < 0 || v > 65535 || v > limit) fail(word);
    return static_cast<int>(v);
  };
  if (!dateFormat) {
    int h = read(f.hour, 23, "час"), m = read(f.minute, 59, "минута"), s = read(f.second, 59, "секунда");
    return graphStartMs + (h * 3600LL + m * 60 + s) * 1000;
  }
  CivilTime t;
  t.year = FromFileTimeMs(graphStartMs).year;
  t.month = read(f.month, 12, "месяц");
  t.day = read(f.day, 31, "день");
  t.hour = read(f.hour, 23, "час");
  t.minute = read(f.minute, 59, "минута");
  t.second = read(f.second, 59, "секунда");
  // A month or day that names no date of that year is wrong too.
  if (t.month < 1) fail("месяц");
  // The month and time are already within range here, so only the day can be at fault, such as 0
  // or 31 April.
  if (!IsValidCivil(t)) fail("день");
  return ToFileTimeMs(t);
}

bool StretchFromFields(TDepthLog& log, const StretchFields fields[4], bool dateFormat, int64_t graphStartMs,
                       Notifier& notifier) {
  int64_t t[4];
  try {
    // All four instants are read before the log is touched, so a wrong field leaves it unchanged.
    for (int i = 0; i < 4; ++i) t[i] = ReadStretchInstant(fields[i], i + 1, dateFormat, graphStartMs);
  } catch (const TextError& e) {
    notifier.Show("Ошибка", e.Message(), MsgIcon::Warning);
    return false;
  }
  // Each interval is put in order separately, so its ends may be entered either way round.
  if (t[1] < t[0]) std::swap(t[0], t[1]);
  if (t[3] < t[2]) std::swap(t[2], t[3]);
  if (!log.Stretch(t[0], t[1], t[2], t[3])) {
    notifier.Show("Ошибка", kStretchRefused, MsgIcon::Warning);
    return false;
  }
  return true;
}

}  // namespace qv
