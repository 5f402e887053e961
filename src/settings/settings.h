#pragma once
// The workstation's settings object CXQVLparams, its stored records
// (GraphData, TableProp, PropChan), the built-in ChannelCatalog, reading and
// writing the settings key, and the command line.
//
// Records are stored as REG_BINARY values, little-endian, packed exactly as
// declared below; every field is naturally aligned at its stored offset, so
// the structs need no packing pragma and can be copied to and from the stored
// bytes as they are (ToBytes / FromBytes). The static_asserts in this header
// pin every size and offset.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "common/services.h"
#include "settings/log_font.h"
#include "settings/environment.h"
#include "settings/registry_store.h"

namespace qv {

static_assert(std::endian::native == std::endian::little,
              "the stored records are little-endian and copied as they are");

// Windows colour value: red in the lowest byte, then green, then blue.
constexpr int32_t WinColor(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<int32_t>(r | (g << 8) | (b << 16));
}
constexpr uint8_t ColorRed(int32_t c) { return static_cast<uint8_t>(c); }
constexpr uint8_t ColorGreen(int32_t c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t ColorBlue(int32_t c) { return static_cast<uint8_t>(c >> 16); }

// Graph look, the value "GraphData" (92 bytes).
struct GraphData {
  enum Kind : uint8_t { kHorizontal = 0, kVertical = 1 };
  enum TimeFormat : int32_t { kTimeOfDay = 0, kDayAndTime = 1 };  // "ЧЧ:ММ:СС", "ДД/ММ--ЧЧ:ММ:СС"

  uint8_t kind = kHorizontal;
  uint8_t autoScale = 0;  // automatic value-axis scaling on (1) or off (0)
  uint8_t pad2[2] = {};
  LogFontRecord font;
  int32_t axisColor = WinColor(0, 0, 0);
  int32_t gridColor = WinColor(128, 128, 128);
  int32_t backColor = WinColor(240, 240, 240);
  int32_t axis2Color = WinColor(64, 64, 64);  // the graph settings dialog sets it equal to axisColor
  // 0 no grid, 5 or 10 divisions, -100 a 1 cm grid, -200 a 2 cm grid (a
  // negative value is the cell size in 0.01 cm).
  int32_t grid = 10;
  int32_t timeFormat = kDayAndTime;
  int32_t timeStep = 0;  // ms per grid division; 0: chosen automatically
};

// Table layout, the value "TableProp" (60 bytes). The reserved fields keep
// what was read and are written back unchanged.
struct TableProp {
  uint8_t columns[32] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                         1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};  // byte n: channel n is a column
  uint8_t caption = 1;     // caption row
  uint8_t timeColumn = 1;  // the column "Время"
  uint8_t rowNumber = 1;   // the column "№"
  uint8_t autoWidth = 1;   // column widths grow to fit their text
  int32_t reserved36 = 0;
  // Minimal time step in seconds; 0: the smallest period of the shown
  // channels, which the table window then stores here.
  int32_t minStep = 0;
  uint8_t separator = '|';  // column separator of table files
  uint8_t reserved45[4] = {1, 1, 1, 1};
  uint8_t reserved49[2] = {0, 0};
  uint8_t reserved51 = 1;
  int32_t reserved52 = 200;
  int32_t reserved56 = 5;
};

// The largest averaging coefficient of a channel (the range is 1..100).
constexpr int32_t kMaxAveraging = 100;

// Parameters of one channel (176 bytes); record n of the value "PropChan"
// describes channel number n.
struct PropChan {
  int32_t number = 0;          // channel number; a record is written back only when it equals its index
  uint8_t visible = 1;         // shown on graphs
  uint8_t lowerLimitOn = 0;    // values below lowerLimit are raised to it
  uint8_t noiseOn = 0;         // values inside the noise band are replaced by its centre
  char fullName[48] = {};      // 1251, zero-terminated; the key by which the computation finds the record
  char shortName[16] = {};     // 1251; shown on graphs and tables
  char unit[16] = {};          // 1251
  char comment[32] = {};       // 1251; comment of the LAS curve line
  uint8_t pad119 = 0;
  int32_t recordPoint = 0;     // recording point of the sensor, mm
  int32_t averaging = 1;       // averaging coefficient 1..100 (1: none; 0 counts as 1)
  int32_t decimals = 3;        // digits after the decimal point, 0..5
  int32_t color = 0;           // graph colour, Windows colour value
  int32_t lineStyle = 0;       // line style code of the graph
  float axisOrigin = 0.0f;     // value at the graph's axis origin
  float unitsPerDivision = 10.0f;
  uint8_t pad148[4] = {};
  double scale = 1.0;          // scaling multiplier; 0 counts as 1
  float lowerLimit = 0.0f;     // lower limit level
  float noiseHalfWidth = 0.0f; // noise band half-width
  float noiseCentre = 0.0f;    // noise band centre
  int32_t track = -1;          // preferred graph track 1, 2 or 3; -1 any

  std::string FullName() const { return FixedFieldText(fullName, sizeof fullName); }
  std::string ShortName() const { return FixedFieldText(shortName, sizeof shortName); }
  std::string Unit() const { return FixedFieldText(unit, sizeof unit); }
  std::string Comment() const { return FixedFieldText(comment, sizeof comment); }
  // The full name keeps its terminator (at most 47 bytes); the other fields
  // may be filled to their whole size.
  void SetFullName(std::string_view utf8) { SetFixedFieldText(fullName, sizeof fullName, utf8, 47); }
  void SetShortName(std::string_view utf8) { SetFixedFieldText(shortName, sizeof shortName, utf8, 16); }
  void SetUnit(std::string_view utf8) { SetFixedFieldText(unit, sizeof unit, utf8, 16); }
  void SetComment(std::string_view utf8) { SetFixedFieldText(comment, sizeof comment, utf8, 32); }

  double EffectiveScale() const { return scale == 0.0 ? 1.0 : scale; }
  int32_t EffectiveAveraging() const { return averaging == 0 ? 1 : averaging; }
};

constexpr int kChannelCount = 32;
constexpr size_t kGraphDataSize = 92;
constexpr size_t kTablePropSize = 60;
constexpr size_t kPropChanSize = 176;
constexpr size_t kPropChanValueSize = kChannelCount * kPropChanSize;  // 5632

static_assert(sizeof(LogFontRecord) == 60);
static_assert(offsetof(LogFontRecord, weight) == 16 && offsetof(LogFontRecord, italic) == 20 &&
              offsetof(LogFontRecord, pitchAndFamily) == 27 && offsetof(LogFontRecord, faceName) == 28);
static_assert(sizeof(GraphData) == kGraphDataSize);
static_assert(offsetof(GraphData, autoScale) == 1 && offsetof(GraphData, pad2) == 2 &&
              offsetof(GraphData, font) == 4 && offsetof(GraphData, axisColor) == 64 &&
              offsetof(GraphData, gridColor) == 68 && offsetof(GraphData, backColor) == 72 &&
              offsetof(GraphData, axis2Color) == 76 && offsetof(GraphData, grid) == 80 &&
              offsetof(GraphData, timeFormat) == 84 && offsetof(GraphData, timeStep) == 88);
static_assert(sizeof(TableProp) == kTablePropSize);
static_assert(offsetof(TableProp, caption) == 32 && offsetof(TableProp, timeColumn) == 33 &&
              offsetof(TableProp, rowNumber) == 34 && offsetof(TableProp, autoWidth) == 35 &&
              offsetof(TableProp, reserved36) == 36 && offsetof(TableProp, minStep) == 40 &&
              offsetof(TableProp, separator) == 44 && offsetof(TableProp, reserved45) == 45 &&
              offsetof(TableProp, reserved49) == 49 && offsetof(TableProp, reserved51) == 51 &&
              offsetof(TableProp, reserved52) == 52 && offsetof(TableProp, reserved56) == 56);
static_assert(sizeof(PropChan) == kPropChanSize);
static_assert(offsetof(PropChan, visible) == 4 && offsetof(PropChan, lowerLimitOn) == 5 &&
              offsetof(PropChan, noiseOn) == 6 && offsetof(PropChan, fullName) == 7 &&
              offsetof(PropChan, shortName) == 55 && offsetof(PropChan, unit) == 71 &&
              offsetof(PropChan, comment) == 87 && offsetof(PropChan, pad119) == 119 &&
              offsetof(PropChan, recordPoint) == 120 && offsetof(PropChan, averaging) == 124 &&
              offsetof(PropChan, decimals) == 128 && offsetof(PropChan, color) == 132 &&
              offsetof(PropChan, lineStyle) == 136 && offsetof(PropChan, axisOrigin) == 140 &&
              offsetof(PropChan, unitsPerDivision) == 144 && offsetof(PropChan, pad148) == 148 &&
              offsetof(PropChan, scale) == 152 && offsetof(PropChan, lowerLimit) == 160 &&
              offsetof(PropChan, noiseHalfWidth) == 164 && offsetof(PropChan, noiseCentre) == 168 &&
              offsetof(PropChan, track) == 172);
static_assert(std::is_trivially_copyable_v<GraphData> && std::is_standard_layout_v<GraphData>);
static_assert(std::is_trivially_copyable_v<TableProp> && std::is_standard_layout_v<TableProp>);
static_assert(std::is_trivially_copyable_v<PropChan> && std::is_standard_layout_v<PropChan>);

// Stored bytes of a record, and a record over its current contents from at
// most sizeof(T) stored bytes (a shorter value replaces only its first bytes).
template <class T>
std::vector<uint8_t> ToBytes(const T& record) {
  std::vector<uint8_t> out(sizeof(T));
  std::memcpy(out.data(), &record, sizeof(T));
  return out;
}
template <class T>
void OverlayBytes(T& record, const uint8_t* bytes, size_t size) {
  if (size > 0) std::memcpy(&record, bytes, size < sizeof(T) ? size : sizeof(T));
}

// Built-in defaults of a channel by number (texts in UTF-8).
struct ChannelDefaults {
  const char* fullName;
  const char* shortName;
  const char* unit;
  int32_t color;
};

class ChannelCatalog {
 public:
  // n in 0..31.
  static const ChannelDefaults& Entry(int n);
  // Record n with all its defaults: number n, the catalogue's names, unit and
  // colour, and the record's other defaults.
  static PropChan DefaultRecord(int n);
  // Puts the catalogue's full name, short name, unit and colour of channel n
  // into a record, leaving its other fields.
  static void ApplyNames(PropChan& record, int n);
};

// The settings object: one for the whole run of the workstation, changed in
// place by the dialogs, written back at exit.
class CXQVLparams {
 public:
  CXQVLparams();  // every default

  // Run-time switches, never stored.
  float ClockK = 1.0f;     // option k: clock correction of the second model's periods
  bool RawCodes = false;   // option r: channel values stay raw codes
  bool ExtStatus = false;  // option t: extra state information, debug menu item
  bool DepthDump = false;  // option g: depth import also writes "!glub.txt"
  bool NoTime = false;     // menu: splitting ignores the instrument's time stamps

  // The directory holding the program file (not stored).
  std::string ProgramDir;

  // General group.
  std::string BankDir;  // "Bank": initial directory of the data file dialogs
  std::string RezDir;   // "RezFiles": directory of the calibration files
  std::string TempFile; // temporary data file (not stored)
  std::string Company;     // "E_Company"
  std::string Well;        // "E_Well"
  std::string Field;       // "E_Field"
  std::string Location;    // "E_Loc"
  std::string Country = "Российская Федерация";  // "E_Country"
  std::string SrvCompany;  // "E_SrvCompany"
  int32_t WinL = -1;  // main window placement; -1 keeps the designed place or size
  int32_t WinT = -1;
  int32_t WinH = -1;
  int32_t WinW = -1;
  int32_t WinS = 0;  // 0 normal, 1 minimised, 2 maximised
  // "OFI": filter index of the open-data-file dialog. Every run starts with 3
  // (the third model's files); the index picked during the run is written.
  int32_t OpenFilterIndex = 2;

  // Records.
  ::qv::GraphData GraphData;
  ::qv::TableProp TableProp;
  std::array<::qv::PropChan, kChannelCount> PropChan;

  // Link group.
  bool AutoReadState = true;  // "PriborBool" bit 0: read the instrument state at start
  std::string PortName;       // "PriborLinkPortName", at most 64 characters: "COM1"... or the USB description
  std::string PortSerial;     // "PriborLinkPortSerial", at most 16: "RS-232C" or the USB serial number

  // LAS group.
  // "LasStep": v >= 0 export by depth with step list entry v; v < 0 by time
  // with step list entry -v-1.
  int32_t LasStep = 3;
  bool LasMarks = false;         // "LasBool" bit 0: export the magnetic marks
  bool LasRecordPoints = false;  // "LasBool" bit 1: take the recording points into account

  // The number of the first PropChan record whose full name equals the text
  // exactly, or -1.
  int FindChannelByName(std::string_view fullName) const;
};

// The settings key of the workstation.
inline constexpr const char* kWorkstationKey = "Software\\Tessaly\\Quorvelw\\3.5";

inline constexpr const char* kRegistryReadFailed = "Произошла ошибка при чтении реестра";
inline constexpr const char* kRegistryWriteFailed = "Произошла ошибка при записи в реестр";

// Where the program stands and what the environment says; passed in so that
// tests can set both and exercise the Windows rules anywhere.
struct StartupContext {
  std::string programPath;  // the program's own full path
  EnvLookup env;            // the environment
  PathStyle style = NativePathStyle();

  // The running program in the real environment.
  static StartupContext Current();
};

// The program's path up to (not including) its last separator, without a
// leading double quote.
std::string ProgramDirOf(std::string_view programPath);

// A stored directory: a value starting with ".\" or "./" is relative to the
// program directory (".\d" gives ProgramDir + separator + "d"); any other value
// is taken as it is.
std::string ResolveStoredDir(std::string_view stored, std::string_view programDir, PathStyle style);

// The temporary data file. TEMP set: TEMP + separator + "pribdata.tmp".
// Otherwise, Windows style: the program path with its extension replaced by
// "tmp", or "c:\pribdata.tmp" when that path holds no "." at all; POSIX style:
// $TMPDIR (else "/tmp") + "/pribdata.tmp", since the program's directory is
// usually not writable there.
std::string TempDataFile(const StartupContext& ctx);

// Creates the settings object with every default, reads every value of the key
// that exists and can be read, and applies the start rules. Anything that
// cannot be read keeps its default; if anything failed (the key could not be
// opened, a value of the wrong kind or size, a damaged settings file) the
// message "Произошла ошибка при чтении реестра" is shown once. Never fails.
std::unique_ptr<CXQVLparams> ReadSettings(RegistryStore& store, const StartupContext& ctx,
                                          Notifier& notifier);

// Writes every group back in the stored order and flushes the store. On a
// failure shows "Произошла ошибка при записи в реестр" and returns false.
bool WriteSettings(const CXQVLparams& params, RegistryStore& store, Notifier& notifier);

// The text after the program name, as the command line gives it: argv[1..]
// joined with blanks.
std::string CommandTail(int argc, const char* const* argv);

// Applies the options: only a text starting with "-" is examined, then its
// characters at positions 1, 2 and 3: "r" RawCodes, "t" ExtStatus, "g"
// DepthDump, "k" ClockK from the number after the first blank that follows
// it (missing, 0 or not a positive finite number: 1.0), "?" or "h" the help
// message (the scan ends there); other characters are skipped.
void ApplyCommandLine(CXQVLparams& params, std::string_view tail, Notifier& notifier);

// Start-up of the settings: ReadSettings, then the command line.
std::unique_ptr<CXQVLparams> LoadStartupSettings(RegistryStore& store, const StartupContext& ctx,
                                                 std::string_view commandTail, Notifier& notifier);

inline constexpr const char* kCommandLineHelp =
    "Пример запуска для отладки:\n  quorvelw -rtg\n или quorvelw -?\n"
    "r - не вычислять значения по каналам\n"
    "t - дополнительная информация о состоянии прибора\n"
    "g - создавать !glub.txt при экспорте в LAS\n"
    "? - помощь по параметрам запуска";

}  // namespace qv
