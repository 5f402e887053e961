/*
 * Writes an image as a PNG file chunk by chunk, compressing the rows as they are built, so that
 * the whole compressed stream is never held in memory. The order is fixed: signature, header,
 * optional resolution, image data, end chunk. Each write is checked, and the first failure ends
 * the work with false.
 */
#include "graph/ui/png_file.h"

#include <zlib.h>

#include <QFile>
#include <cstdint>
#include <vector>

namespace qv {

namespace {

// PNG numbers are stored with the highest byte first: 300 becomes 0, 0, 1, 44.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// A chunk: length, type, data, CRC of type and data.
bool WriteChunk(QFile& file, const char type[4], const uint8_t* data, size_t size) {
  std::vector<uint8_t> head;
  Put32(head, static_cast<uint32_t>(size));
  head.insert(head.end(), type, type + 4);
  // The checksum starts with the type and is carried on over the data; the length is not part of
  // it.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (size) crc = crc32(crc, data, static_cast<uInt>(size));
  std::vector<uint8_t> tail;
  Put32(tail, static_cast<uint32_t>(crc));
  return file.write(reinterpret_cast<const char*>(head.data()), 8) == 8 &&
         (size == 0 || file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) == static_cast<qint64>(size)) &&
         file.write(reinterpret_cast<const char*>(tail.data()), 4) == 4;
}

}  // namespace

bool SavePngFast(const QImage& source, const QString& path) {
  if (source.isNull()) return false;
  // The row loop below reads each pixel as a 32-bit value with red in bits 16 to 23, so other
  // formats are converted first.
  const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
  const int w = image.width(), h = image.height();
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  if (file.write(kSignature, 8) != 8) return false;

  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(w));
  Put32(header, static_cast<uint32_t>(h));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
  if (!WriteChunk(file, "IHDR", header.data(), header.size())) return false;
  // The resolution chunk has to stand before the image data.
  if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
    std::vector<uint8_t> phys;
    Put32(phys, static_cast<uint32_t>(image.dotsPerMeterX()));
    Put32(phys, static_cast<uint32_t>(image.dotsPerMeterY()));
    phys.push_back(1);  // per metre
    if (!WriteChunk(file, "pHYs", phys.data(), phys.size())) return false;
  }

  z_stream z{};
  if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return false;
  // Frees the compressor's state on every return from here on.
  struct End {
    z_stream& z;
    ~End() { deflateEnd(&z); }
  } end{z};
  // Each row: the filter byte, then R, G, B of every pixel minus the pixel
  // above ("Up"): repeated rows become zeros, which the run-length matching
  // takes in long strides.
  const size_t rowBytes = 1 + static_cast<size_t>(w) * 3;
  // The row above the first one counts as zeros, so the first row is stored as it is.
  std::vector<uint8_t> row(rowBytes), prev(rowBytes, 0), cur(rowBytes);
  std::vector<uint8_t> out(1 << 18);
  bool ok = true;
  auto drain = [&](int flush) {
    // A completely filled buffer means that deflate may hold more output, so it is called again.
    // Each filled or partly filled buffer becomes a data chunk of its own; readers join them into
    // one stream.
    do {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      if (deflate(&z, flush) == Z_STREAM_ERROR) return false;
      const size_t n = out.size() - z.avail_out;
      if (n && !WriteChunk(file, "IDAT", out.data(), n)) return false;
    } while (z.avail_out == 0);
    return true;
  };
  for (int y = 0; y < h && ok; ++y) {
    const uint32_t* px = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const uint32_t c = px[x];
      uint8_t* d = cur.data() + 1 + 3 * static_cast<size_t>(x);
      d[0] = static_cast<uint8_t>(c >> 16);
      d[1] = static_cast<uint8_t>(c >> 8);
      d[2] = static_cast<uint8_t>(c);
    }
    row[0] = 2;  // Up
    // The difference wraps modulo 256: 10 above 250 is stored as 16, and the reader's addition
    // wraps back. Index 0 is skipped because it holds the filter byte.
    for (size_t i = 1; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(cur[i] - prev[i]);
    // The finished row becomes the row above; the old buffer is overwritten in full next time.
    std::swap(prev, cur);
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(rowBytes);
    ok = drain(Z_NO_FLUSH);
  }
  // Finishing makes deflate give out what it still holds; the end chunk may follow only after
  // that.
  ok = ok && drain(Z_FINISH);
  ok = ok && WriteChunk(file, "IEND", nullptr, 0);
  return ok && file.flush();
}

}  // namespace qv
