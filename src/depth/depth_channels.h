#pragma once
// The channels derived from depth: depth (14) and magnetic marks (15)
// resampled from the depth log to 250 ms, speed (13) from the depth channel,
// and the straight depth line of the generator. They are ordinary channel
// series that graphs, tables and the LAS export read like any other.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/channel_series.h"

namespace qv {

class CXQVLparams;
class Notifier;
struct PropChan;
class TDepthLog;

constexpr int kSpeedChannel = 13;
constexpr int kDepthChannel = 14;
constexpr int kMarkChannel = 15;

constexpr int64_t kDepthSamplePeriodMs = 250;
constexpr int64_t kSpeedSamplePeriodMs = 1000;

// Equally spaced float samples before they become a channel series.
struct SampledSeries {
  int64_t start = 0;   // ms after the graph's start instant
  int64_t period = 0;  // ms
  std::vector<float> samples;
};

enum class ResampleKind { Depth, Marks };

// The log resampled to 250 ms: depth in metres × k, or marks as 1 / 0. The
// series starts at offset + the time of record 0. Throws TextError with the
// failure text ("Нет начальной точки", "Время конца записи меньше времени
// начала", ...).
SampledSeries ResampleDepthLog(const TDepthLog& log, int64_t offset, ResampleKind kind, double k);

// Speed in metres per hour × k from 250 ms depth samples, over the last 5 s,
// one sample a second, smoothed exponentially when averaging > 1. Throws
// TextError when there are fewer than 20 depth samples.
SampledSeries SpeedFromDepth(const SampledSeries& depth, double k, int averaging, const std::string& depthCaption);

// A channel series of float samples; a series longer than one fragment may
// hold is cut into consecutive fragments. No samples: an empty list.
TYTFragmentList SeriesOf(const SampledSeries& s);

// An empty derived channel labelled from its channel parameters: caption =
// short name (+ "," + unit), text = full name, hidden.
std::unique_ptr<TChanel> MakeDerivedChannel(int number, const PropChan& prop);

struct DepthChannels {
  std::unique_ptr<TChanel> speed;  // 13
  std::unique_ptr<TChanel> depth;  // 14
  std::unique_ptr<TChanel> marks;  // 15
};

// Builds depth, marks and speed from the log (offset = log start − graph
// start, ms). A channel whose computation fails is still made, empty, after
// the information box "Сбой". An empty log gives no channels (the caller then
// disables the stretch).
DepthChannels BuildDepthChannels(const TDepthLog& log, int64_t offset, const CXQVLparams& params,
                                 Notifier& notifier);

// The fields of the depth generator.
struct GeneratorPoint {
  std::string month, day, hour, minute, second, depth;
};
struct GeneratorRequest {
  bool dateFormat = true;      // "ДД/ММ--ЧЧ:ММ:СС"; otherwise hours after the graph start
  int64_t graphStartMs = 0;    // instant, ms since 1601
  GeneratorPoint point1, point2;
  std::string step = "0.25";   // "0.25", "1", "5" or "30" seconds
};
struct GeneratedDepth {
  std::unique_ptr<TChanel> depth;  // null when the generation was stopped
  int64_t time1 = 0;               // the graph's new depth offset
};

// A straight depth line from point 1 to point 2 and four steps beyond it.
// Every failure is shown through the notifier and leaves no channel.
GeneratedDepth GenerateDepth(const GeneratorRequest& request, const CXQVLparams& params, Notifier& notifier);

// The generated line alone: v[i] = depth1 + i × (depth2 − depth1) / n, n =
// span / step, n + 5 samples. Throws TextError.
SampledSeries GenerateDepthLine(int64_t time1, double depth1, int64_t time2, double depth2, int64_t stepMs);

inline constexpr char kGenerationTooLarge[] =
    "Слишком большой временной интервал для генерации, выберите меньший интервал или больший шаг по времени !";

// The shift of the depth channels: the field as a whole number (0 when it is
// not one, and the field then shows "0") times 1, 60 or 3600 s for the units
// "сек.", "мин.", "час." (unitIndex 0, 1, 2).
struct DepthShift {
  int value = 0;
  int64_t shiftMs = 0;
  std::string fieldText;
};
DepthShift ReadDepthShift(const std::string& field, int unitIndex);

// Reads one instant of the stretch dialog: month, day (date format only),
// hour, minute, second, each a whole number not above its limit (12, 31, 23,
// 59, 59) and not negative. Throws TextError "В поле Исходный интервал-От-час
// неправильное число" and the like; field is 1..4.
struct StretchFields {
  std::string month, day, hour, minute, second;
};
int64_t ReadStretchInstant(const StretchFields& f, int field, bool dateFormat, int64_t graphStartMs);

// "Подогнать": reads the four instants (fields 1, 2 the source interval, 3,
// 4 the required one), puts each interval in order and stretches the log. A
// bad field or a refused stretch is shown (caption "Ошибка") and changes
// nothing; true when the log was stretched.
bool StretchFromFields(TDepthLog& log, const StretchFields fields[4], bool dateFormat, int64_t graphStartMs,
                       Notifier& notifier);
inline constexpr char kStretchRefused[] =
    "Одно из указанных времён меньше начального времени глубины,\nлибо исходное конечное время больше конечного "
    "времени глубины";

// A whole decimal number with an optional sign and surrounding blanks.
bool ParseWholeNumber(const std::string& text, int64_t& value);

}  // namespace qv
