#include "graph/graph_surface.h"

#include <algorithm>
#include <cstring>

#include "common/binary.h"
#include "common/codepage.h"

namespace qv {

TLogFont TLogFont::FromBytes(const uint8_t* p) {
  TLogFont f;
  f.height = GetI32(p);
  f.width = GetI32(p + 4);
  f.escapement = GetI32(p + 8);
  f.orientation = GetI32(p + 12);
  f.weight = GetI32(p + 16);
  f.italic = p[20];
  f.underline = p[21];
  f.strikeOut = p[22];
  f.charSet = p[23];
  f.outPrecision = p[24];
  f.clipPrecision = p[25];
  f.quality = p[26];
  f.pitchAndFamily = p[27];
  std::memcpy(f.faceName.data(), p + 28, 32);
  return f;
}

void TLogFont::ToBytes(uint8_t* p) const {
  PutI32(p, height);
  PutI32(p + 4, width);
  PutI32(p + 8, escapement);
  PutI32(p + 12, orientation);
  PutI32(p + 16, weight);
  p[20] = italic;
  p[21] = underline;
  p[22] = strikeOut;
  p[23] = charSet;
  p[24] = outPrecision;
  p[25] = clipPrecision;
  p[26] = quality;
  p[27] = pitchAndFamily;
  std::memcpy(p + 28, faceName.data(), 32);
}

std::string TLogFont::Face() const {
  const char* b = faceName.data();
  const size_t n = static_cast<size_t>(std::find(b, b + faceName.size(), '\0') - b);
  return Cp1251ToUtf8(std::string_view(b, n));
}

void TLogFont::SetFace(std::string_view utf8) {
  std::string bytes = Utf8ToCp1251(utf8);
  faceName.fill('\0');
  std::memcpy(faceName.data(), bytes.data(), std::min(bytes.size(), faceName.size() - 1));
}

GRect GraphSurface::DeviceToLogical(const GRect& r) const {
  GPoint p[2] = {{r.left, r.top}, {r.right, r.bottom}};
  DeviceToLogical(p, 2);
  return {p[0].x, p[0].y, p[1].x, p[1].y};
}

GRect GraphSurface::LogicalToDevice(const GRect& r) const {
  GPoint p[2] = {{r.left, r.top}, {r.right, r.bottom}};
  LogicalToDevice(p, 2);
  return {p[0].x, p[0].y, p[1].x, p[1].y};
}

}  // namespace qv
