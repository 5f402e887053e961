/*
 * Converts the recorder's settings between the forms in which they are stored, typed and used: the
 * font record, whole registry numbers, number fields and the port line. The functions share no
 * state and can be called in any order. Unreadable input gives a plain value instead of an error:
 * a record of the wrong size gives nothing, text that is no number gives 0, and a number too large
 * for 32 bits is held at the nearest limit.
 */
#include "recorder/recorder_settings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>

#include "common/binary.h"
#include "common/codepage.h"

namespace qv {

std::array<uint8_t, FontRecord::kSize> FontRecord::Encode() const {
  std::array<uint8_t, kSize> out{};
  PutI32(&out[0], charset);
  PutI32(&out[4], colour);
  PutI32(&out[8], pitch);
  PutI32(&out[12], size);
  PutI32(&out[16], style);
  // The face name is Windows-1251 in the record, as the registry keeps it.
  const std::string bytes = Utf8ToCp1251(face);
  // Copying at most 63 bytes fills offsets 20 to 82, so byte 83 stays zero and ends even the
  // longest name.
  std::memcpy(&out[20], bytes.data(), std::min<size_t>(bytes.size(), 63));
  return out;
}

std::optional<FontRecord> FontRecord::Decode(const std::vector<uint8_t>& b) {
  // Every fixed offset read below relies on this size check.
  if (b.size() != kSize) return std::nullopt;
  FontRecord f;
  f.charset = GetI32(&b[0]);
  f.colour = GetI32(&b[4]);
  f.pitch = GetI32(&b[8]);
  f.size = GetI32(&b[12]);
  f.style = GetI32(&b[16]);
  const char* face = reinterpret_cast<const char*>(&b[20]);
  // The bounded length keeps the read inside the record when no zero byte ends the name.
  f.face = Cp1251ToUtf8(std::string_view(face, strnlen(face, 63)));
  return f;
}

// A stored 10000 gives 1.0 cm; 0 or a negative value gives the floor, so the step is always
// positive.
double StepFromQstep(int64_t qstep) { return std::max(static_cast<double>(qstep) * 0.0001, 0.0001); }

namespace {
int32_t RoundedI32(double v) {
  v = std::round(v);
  // NaN and the limits are dealt with before the cast, because casting a double outside the
  // int32_t range is undefined.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}
}  // namespace

int32_t QstepFromStep(double stepCm) { return RoundedI32(stepCm * 10000.0); }

int32_t StoredCm(double cm) { return RoundedI32(cm); }

// " 12,5 " becomes "12.5" and gives 12.5. Blank text gives 0, the same result as text that cannot
// be read.
double ParseNumberField(const std::string& text) {
  std::string t = text;
  std::replace(t.begin(), t.end(), ',', '.');
  const size_t b = t.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return 0;
  const size_t e = t.find_last_not_of(" \t\r\n");
  t = t.substr(b, e - b + 1);
  // Decimal numbers in the classic locale, the whole text or nothing.
  std::istringstream in(t);
  // Without this the stream would follow the global locale, which may expect a comma as the
  // decimal sign.
  in.imbue(std::locale::classic());
  double v = 0;
  in >> v;
  // Anything left after the number rejects the whole field: "12 m" gives 0, not 12.
  if (in.fail() || !(in.eof() || in.peek() == std::char_traits<char>::eof())) return 0;
  if (!std::isfinite(v)) return 0;
  return v;
}

std::string FixedText(double v, int decimals, char decimalSeparator) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // snprintf follows the C locale, which is "." unless someone changed it.
  for (char& c : s)
    if (c == '.' || c == ',') c = decimalSeparator;
  return s;
}

namespace {
std::string Trim(const std::string& s) {
  const size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// At most n bytes, never cutting a UTF-8 sequence.
std::string Prefix(const std::string& s, size_t n) {
  // Past this test s[n] exists, so the loop may look at the first byte to be dropped. With
  // two-byte letters and n = 3, s[3] continues the second letter, n falls to 2 and one whole
  // letter is kept.
  if (s.size() <= n) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}
}  // namespace

CounterPortChoice ParsePortLine(const std::string& line) {
  CounterPortChoice c;
  // USB items of the port list begin with "USB: ". (Serial port names on
  // Linux may hold "USB" too: /dev/ttyUSB0.)
  if (line.rfind("USB", 0) == 0) {
    // "USB: Counter {A1}" gives the name "Counter" and the serial "A1". Without a space both stay
    // empty; without "{" the whole rest is the name; without "}" the serial runs to the end of the
    // line.
    const size_t sp = line.find(' ');
    const std::string rest = sp == std::string::npos ? std::string() : Trim(line.substr(sp + 1));
    const size_t open = rest.find('{');
    std::string name = Trim(rest.substr(0, open));
    std::string serial;
    if (open != std::string::npos) {
      const size_t close = rest.find('}', open + 1);
      serial = Trim(rest.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
    }
    c.kind = LinkKind::Usb;
    c.entry.SetName(Prefix(name, 17));
    c.entry.SetSerial(Prefix(serial, 17));
  } else {
    c.kind = LinkKind::Serial;
    // With no space in the line, find returns npos and substr takes the whole line. The limit of
    // 65 counts bytes, not letters.
    c.entry.SetName(Prefix(line.substr(0, line.find(' ')), 65));
    c.entry.SetSerial("");
  }
  return c;
}

std::string PortUnusableText(LinkKind kind, const PortEntry& entry) {
  if (kind == LinkKind::Serial) return "Последовательный порт " + entry.Name() + " не может использоваться программой";
  return entry.Name() + " {" + entry.Serial() + "}" + " не может использоваться программой";
}

}  // namespace qv
