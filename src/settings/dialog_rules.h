#pragma once
// How the program parameters dialog and the graph look dialog read and show
// their fields. The windows only move texts between controls and these.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace qv {

// ---- program parameters ----

// Averaging coefficient: an integer, 1 when not a number, limited to 1..100.
int32_t ReadAveraging(std::string_view text);
// Digits after the decimal point: an integer, 3 when not a number, limited to 0..5.
int32_t ReadDigits(std::string_view text);
// Scaling multiplier: "," or "." as decimal point, the first 31 characters;
// 0 or not a number gives 1.
double ReadMultiplier(std::string_view text);
// Limit level and noise band: read like the multiplier, 0 when not a number.
float ReadLevel(std::string_view text);
// Preferred track: 1, 2 or 3; anything else -1.
int32_t ReadTrack(std::string_view text);
std::string TrackText(int32_t track);  // "любая" for a negative track
// Minimal table time step in seconds: an integer, 0 when not a number.
int32_t ReadMinTimeStep(std::string_view text);
// Short name and unit: at most 15 characters kept.
std::string KeepCharacters(std::string_view text, size_t count);

// A number written fixed with the given decimals ("%.*f").
std::string FixedText(double value, int decimals);

// ---- graph look ----

inline constexpr std::array<const char*, 11> kLineTypeItems = {
    "тонкая сплошная",          "тонкая пунктирная", "тонкая штриховая", "тонкая штих-пунктирная",
    "тонкая штрих-точка-точка", "сплошная 0,1 мм",   "сплошная 0,2 мм",  "сплошная 0,5 мм",
    "сплошная 0,8 мм",          "сплошная 1 мм",     "сплошная 1,5 мм"};
int32_t LineTypeCode(int item);   // item index -> stored line style code
int LineTypeItem(int32_t code);   // stored code -> item index

inline constexpr std::array<const char*, 5> kGridItems = {"нет сетки", "5", "10", "сетка - 1 см",
                                                          "сетка - 2 см"};
int GridItem(int32_t gridMode);   // the item whose text equals the mode shown as text, else 0
int32_t GridMode(int item);       // 0, 5, 10, -100, -200

// Time per grid division in ms split into the dialog's hours, minutes, seconds.
struct HoursMinutesSeconds {
  int32_t hours = 0, minutes = 0, seconds = 0;
};
HoursMinutesSeconds SplitTimeStep(int32_t ms);
// A field that is not a number counts as 0.
int32_t JoinTimeStep(std::string_view hours, std::string_view minutes, std::string_view seconds);

// The font label: the face name or "автовыбор", then ", высота " + (-height)
// when the height is not 0. Making it sets the record's pitch and family to 2
// and its character set to 204.
std::string FontLabel(LogFontRecord& font);

}  // namespace qv
