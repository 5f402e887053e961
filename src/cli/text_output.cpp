/*
 * Escapes text for JSON and CSV and gathers output in memory on its way to a file or stdout. A
 * sink is used in the order Open, Write, Close. Write reports nothing itself: a short write sets a
 * lasting flag, and Close turns it into false with a message, so a caller who needs the outcome
 * must call Close.
 */
#include "cli/text_output.h"
#include "cli/paths.h"

#include <cerrno>

#include "common/last_error.h"

namespace qv::cli {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and do not fall under the control
  // character test; they pass unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Writes out what is still gathered, but an error found here is lost.
TextSink::~TextSink() {
  std::string ignored;
  Close(ignored);
}

bool TextSink::Open(const std::string& path, std::string& error) {
  path_ = path;
  if (path.empty() || path == "-") {
    f_ = stdout;
    owned_ = false;
  } else {
#ifdef _WIN32
    f_ = _wfopen(Utf8Path(path).wstring().c_str(), L"wb");
#else
    f_ = std::fopen(path.c_str(), "wb");
#endif
    if (f_ == nullptr) {
      error = "При создании файла " + path + " произошла ошибка " + SystemErrorText(static_cast<uint32_t>(errno));
      return false;
    }
    owned_ = true;
  }
  buffer_.reserve(1 << 20);
  return true;
}

void TextSink::Write(std::string_view text) {
  // Gathered text must go first to keep the order of the output. Pieces from 64 KiB skip the copy
  // into the buffer.
  if (text.size() >= (1 << 16) && f_) {
    // A large piece goes out as it is, after what is gathered.
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), f_) != buffer_.size()) failed_ = true;
    buffer_.clear();
    if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) failed_ = true;
    return;
  }
  buffer_.append(text);
  if (buffer_.size() >= (1 << 20) && f_) {
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), f_) != buffer_.size()) failed_ = true;
    buffer_.clear();
  }
}

bool TextSink::Close(std::string& error) {
  if (f_ == nullptr) return true;
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), f_) != buffer_.size()) failed_ = true;
  buffer_.clear();
  if (std::fflush(f_) != 0) failed_ = true;
  // Taken before fclose, which may change errno.
  const int code = errno;
  // Stdout is only flushed, since the rest of the process may still use it.
  if (owned_ && std::fclose(f_) != 0) failed_ = true;
  f_ = nullptr;
  if (failed_) {
    error = "При попытке записать в файл " + (path_.empty() ? std::string("stdout") : path_) +
            " произошла ошибка " + SystemErrorText(static_cast<uint32_t>(code));
    return false;
  }
  return true;
}

}  // namespace qv::cli
