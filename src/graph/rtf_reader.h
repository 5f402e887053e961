#pragma once
// A reader of the rich-text subset that well documents use: paragraphs and
// line breaks, bold, italic, underline, font size and alignment, characters
// written as code-page escapes (\'hh, in the code page of the font or of the
// document) or as Unicode (\uN with its fallback skipped), and tables reduced
// to lines of tab-separated cells. Font, colour and style tables, pictures,
// fields' instructions, headers, footers and every group marked \* that is
// not known are skipped. A damaged document gives what could be read before
// the damage; input that is not rich text gives an empty, invalid document.
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct RtfRun {
  std::string text;  // UTF-8; '\t' tab or cell boundary, '\n' line break
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int halfPoints = 24;  // font size in half-points (\fs), 12 pt by default
  bool operator==(const RtfRun&) const = default;
};

enum class RtfAlign { Left, Center, Right, Justify };

struct RtfParagraph {
  std::vector<RtfRun> runs;
  RtfAlign align = RtfAlign::Left;
  bool tableRow = false;  // a table row, its cells separated by tabs
  std::string Text() const;
};

struct RtfDocument {
  bool valid = false;  // the input starts as rich text ({\rtf)
  std::vector<RtfParagraph> paragraphs;
  // Paragraphs joined with '\n'.
  std::string PlainText() const;
};

RtfDocument ReadRtf(std::string_view bytes);

}  // namespace qv
