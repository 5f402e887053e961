#pragma once
// The recorder's settings and the rules of its setup fields: the registry
// values under "\Software\Tessaly\TPX\1.4", the "Font" record, the number
// fields of the setup dialog and the port line of the interface dialog.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/link.h"

namespace qv {

class RegistryStore;

constexpr char kRecorderRegistryKey[] = "\\Software\\Tessaly\\TPX\\1.4";

// The display font record "Font" (84 bytes, little-endian).
struct FontRecord {
  static constexpr size_t kSize = 84;
  enum Style : int32_t { kBold = 1, kItalic = 2, kUnderline = 4, kStrikeOut = 8 };
  int32_t charset = 0;
  int32_t colour = 0;  // Windows colour value: red in the lowest byte
  int32_t pitch = 0;
  int32_t size = 0;    // points
  int32_t style = 0;
  std::string face;    // at most 63 characters (Windows-1251 in the record)

  std::array<uint8_t, kSize> Encode() const;
  // Nothing when the bytes are not exactly one record.
  static std::optional<FontRecord> Decode(const std::vector<uint8_t>& bytes);
};

struct RecorderSettings {
  LinkKind linkKind = LinkKind::Serial;  // "LinkType"
  PortEntry port{"COM1", ""};
  std::optional<FontRecord> font;  // none: the depth label's designed font
  double stepCm = 1.0;             // "Qstep" x 0.0001
  double windowWidthCm = 100;      // "WinWidth"
  bool correctionOn = true;        // "MMCorr"
  double markDistanceCm = 1000;    // "MMStep"
  int x = 365, y = 253, w = 500, h = 290;  // "X", "Y", "W", "H"
  std::optional<std::string> saveDir;      // "SaveDir", only read
};

// Reading and storing the settings under the recorder's key. Values that are
// missing, or stored with another type, keep their defaults. Every Store call
// makes its values durable at once; failures throw (RegistryError,
// LastErrorMsg).
class RecorderSettingsStore {
 public:
  explicit RecorderSettingsStore(RegistryStore& store) : store_(store) {}
  // Opens the key (creating it) and reads every value that exists.
  RecorderSettings Load();
  void StoreConstants(const RecorderSettings& s);  // "Qstep", "MMStep", "WinWidth", "MMCorr"
  void StoreLink(const RecorderSettings& s);       // "LinkType", "LinkName", "LinkInfo"
  void StoreFont(const FontRecord& font);          // "Font"
  void StorePlacement(const RecorderSettings& s);  // "X", "Y", "W", "H"

 private:
  RegistryStore& store_;
};

// "Qstep" and its step in cm: value x 0.0001, at least 0.0001.
double StepFromQstep(int64_t qstep);
// Rounded to the nearest unit: the setup fields show 4 decimals of the step,
// and 0.3 cm is 2999.99... x 10000 in binary.
int32_t QstepFromStep(double stepCm);
// A stored whole number of centimetres (mark distance, window width).
int32_t StoredCm(double cm);

// A number field: "," read as ".", a text that is not a number gives 0.
double ParseNumberField(const std::string& text);
// Fixed-point text with the given decimals and decimal separator.
std::string FixedText(double v, int decimals, char decimalSeparator = '.');

// The port line chosen in the interface dialog, parsed back into the link
// kind and the entry: a line beginning with "USB" gives kind 1, the description
// before "{" and the serial between "{" and "}" (each trimmed, at most 17
// characters); any other line kind 0 and the text up to its first space.
struct CounterPortChoice {
  LinkKind kind = LinkKind::Serial;
  PortEntry entry;
};
CounterPortChoice ParsePortLine(const std::string& line);

// The red status text for a port that cannot be used.
std::string PortUnusableText(LinkKind kind, const PortEntry& entry);

}  // namespace qv
