#pragma once
// Small writers of the tool's outputs: JSON strings, CSV fields and a
// buffered output file or stdout.
#include <cstdio>
#include <string>
#include <string_view>

namespace qv::cli {

// A JSON string literal of UTF-8 text (quotes, backslashes and control
// characters escaped).
std::string JsonString(std::string_view text);
// A CSV field: quoted (with doubled quotes) when it holds a comma, a quote or
// a line break.
std::string CsvField(std::string_view text);

// Output to a named file or, for an empty name or "-", to stdout, through a
// large buffer. Failures carry the system's text.
class TextSink {
 public:
  TextSink() = default;
  ~TextSink();
  TextSink(const TextSink&) = delete;
  TextSink& operator=(const TextSink&) = delete;

  // False with `error` set when the file cannot be created.
  bool Open(const std::string& path, std::string& error);
  void Write(std::string_view text);
  // Flushes and closes; false with `error` set on a failed write.
  bool Close(std::string& error);

 private:
  std::FILE* f_ = nullptr;
  bool owned_ = false;
  bool failed_ = false;
  std::string path_;
  std::string buffer_;
};

}  // namespace qv::cli
