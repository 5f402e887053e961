/*
 * Parses RTF bytes in a single pass into paragraphs made of runs of equal formatting. ReadRtf
 * builds a Reader, and its Run calls Step until the document's own group closes or the input ends.
 * Step sorts out braces, control words and plain bytes, and all text ends up in Char, which
 * appends it to the paragraph being built. Formatting lives in a stack of State copies, one for
 * each open group, so closing a group brings back what was in force before it. The fallback
 * counter, the pending surrogate and the code pages are kept outside that stack and survive group
 * changes unless reset by hand.
 */
#include "graph/rtf_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>

#include "common/codepage.h"

namespace qv {
namespace {

// Windows-1252 bytes 0x80..0x9F; the rest of the page is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Bytes below 0x80 are the same in all the pages handled. A page without a case of its own is read
// as 1251, so \ansicpg1250 also ends there. With page 1252, byte 0x93 takes entry 0x13 of the
// table, U+201C.
char32_t DecodeByte(int codePage, uint8_t b) {
  if (b < 0x80) return b;
  switch (codePage) {
    case 866: return Cp866Char(b);
    case 1252:
      return b < 0xA0 ? kCp1252High[static_cast<size_t>(b - 0x80)] : static_cast<char32_t>(b);
    default: return Cp1251Char(b);  // the documents of this system are Russian
  }
}

// Code page of a font's character set (\fcharset); 0 when the document's own applies.
int CharsetCodePage(int charset) {
  switch (charset) {
    case 0: case 2: case 77: return 1252;  // ANSI, symbol, Macintosh: Latin bytes
    case 204: return 1251;
    case 255: return 866;  // OEM
    default: return 0;
  }
}

// Groups whose text is not part of the document.
bool SkippedDestination(std::string_view w) {
  // The match is on the whole word, case included. "fldinst" is listed but "fldrslt" is not, so a
  // field's instruction is dropped while its visible result stays in the text.
  static constexpr std::string_view kSkipped[] = {
      "aftncn", "aftnsep", "aftnsepc", "annotation", "atnauthor", "atnid", "author", "bkmkend", "bkmkstart",
      "buptim", "colorschememapping", "colortbl", "comment", "creatim", "datastore", "defchp", "defpap",
      "doccomm", "falt", "filetbl", "fldinst", "footer", "footerf", "footerl", "footerr", "footnote", "ftncn",
      "ftnsep", "ftnsepc", "generator", "header", "headerf", "headerl", "headerr", "info", "keywords",
      "latentstyles", "listoverridetable", "listtable", "mmathPr", "nonshppict", "object", "operator",
      "panose", "passwordhash", "pgdsctbl", "pict", "printim", "revtbl", "revtim", "rsidtbl", "shp",
      "shpinst", "stylesheet", "subject", "tc", "themedata", "title", "txe", "userprops", "wgrffmtfilter",
      "xe", "xmlnstbl"};
  return std::find(std::begin(kSkipped), std::end(kSkipped), w) != std::end(kSkipped);
}

// Needs a whole-word match, because other words that start with "ul", such as "ulnone", do not
// switch underlining on.
bool UnderlineOn(std::string_view w) {
  static constexpr std::string_view kOn[] = {"ul",       "uld",        "uldash",     "uldashd",   "uldashdd",
                                             "uldb",     "ulhwave",    "ulldash",    "ulth",      "ulthd",
                                             "ulthdash", "ulthdashd",  "ulthdashdd", "ulthldash", "ululdbwave",
                                             "ulw",      "ulwave"};
  return std::find(std::begin(kOn), std::end(kOn), w) != std::end(kOn);
}

enum class Dest { Text, Skip, FontTable };

// What a group inherits and gives back when it closes. Since dest is part of it, groups nested in
// a skipped one are skipped too.
struct State {
  bool bold = false, italic = false, underline = false;
  int halfPoints = 24;
  int uc = 1;      // characters that stand for a \uN in readers without Unicode
  int font = -1;   // current font number
  RtfAlign align = RtfAlign::Left;
  Dest dest = Dest::Text;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  RtfDocument Run() {
    size_t start = 0;
    while (start < in_.size() && (in_[start] == ' ' || in_[start] == '\r' || in_[start] == '\n' || in_[start] == '\t'))
      ++start;
    // start is at most the size of the input, so substr cannot throw; empty or all-blank input
    // simply fails the comparison and comes back with valid false.
    if (in_.substr(start, 5) != "{\\rtf") return doc_;
    doc_.valid = true;
    pos_ = start;
    // This bottom entry is never popped, so St() has something to return even after the last
    // closing brace.
    stack_.push_back(State{});  // below the document's group
    while (pos_ < in_.size() && !done_) Step();
    // Keeps a last paragraph that has no closing \par, but adds nothing when no text is pending.
    EndParagraph(false);
    return std::move(doc_);
  }

 private:
  State& St() { return stack_.back(); }

  void Step() {
    const char c = in_[pos_++];
    switch (c) {
      case '{':
        stack_.push_back(St());
        skipChars_ = 0;
        return;
      case '}':
        skipChars_ = 0;
        if (stack_.size() > 1) stack_.pop_back();
        // Only the bottom entry is left, so whatever follows the document's group is not read.
        done_ = stack_.size() == 1;  // the document's own group closed
        return;
      case '\\':
        ControlWord();
        return;
      case '\r': case '\n':
        // Raw line breaks only lay out the source. They are not text and do not count as fallback
        // characters.
        return;
      default:
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return;
        Char(DecodeByte(CodePage(), static_cast<uint8_t>(c)));
        return;
    }
  }

  // The font's own page wins. A font not in the table, or one whose character set maps to 0, falls
  // back to the page of the document.
  int CodePage() {
    auto it = fontCodePages_.find(St().font);
    if (it != fontCodePages_.end() && it->second != 0) return it->second;
    return documentCodePage_;
  }

  static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  // Splits a control word into letters, an optional signed number and one delimiting space. "\fs28
  // A" gives the word "fs" with 28 and leaves "A" as text, while "\b" gives no number, which Word
  // tells apart from "\b0".
  void ControlWord() {
    if (pos_ >= in_.size()) return;
    const char c = in_[pos_];
    if (!IsLetter(c)) {
      ++pos_;
      ControlSymbol(c);
      return;
    }
    const size_t wordStart = pos_;
    while (pos_ < in_.size() && IsLetter(in_[pos_]) && pos_ - wordStart < 32) ++pos_;
    const std::string_view word = in_.substr(wordStart, pos_ - wordStart);
    std::optional<int> param;
    bool negative = false;
    if (pos_ < in_.size() && in_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    int64_t value = 0;
    size_t digits = 0;
    while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9') {
      // Ten digits fit easily in 64 bits, so the sum cannot overflow before it is clamped to int.
      // Further digits are still consumed, or they would show up as text.
      if (digits < 10) value = value * 10 + (in_[pos_] - '0');
      ++digits;
      ++pos_;
    }
    if (digits > 0) {
      value = std::clamp<int64_t>(negative ? -value : value, INT32_MIN, INT32_MAX);
      param = static_cast<int>(value);
    }
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;  // the delimiter belongs to the word
    Word(word, param);
  }

  void ControlSymbol(char c) {
    switch (c) {
      // Two hex digits make one byte: \'e0 is 14 * 16 + 0 = 224, decoded in the current code page.
      // With fewer than two digits nothing is added.
      case '\'': {
        int v = 0, n = 0;
        while (n < 2 && pos_ < in_.size()) {
          const char h = in_[pos_];
          int d;
          if (h >= '0' && h <= '9') d = h - '0';
          else if (h >= 'a' && h <= 'f') d = h - 'a' + 10;
          else if (h >= 'A' && h <= 'F') d = h - 'A' + 10;
          else break;
          v = v * 16 + d;
          ++n;
          ++pos_;
        }
        if (n == 2) Char(DecodeByte(CodePage(), static_cast<uint8_t>(v)));
        return;
      }
      case '*':
        // Holds until the group closes, unless the word that follows is \fonttbl, which Word
        // handles before it looks at the destination.
        St().dest = Dest::Skip;  // an optional destination this reader does not know
        return;
      case '\\': case '{': case '}':
        Char(static_cast<unsigned char>(c));
        return;
      case '~': Char(0x00A0); return;
      case '_': Char(0x2011); return;
      case '-': return;  // optional hyphen
      // A backslash before a line break counts as \par. For CR LF only the CR gets here; Step
      // drops the LF, so one break makes one paragraph.
      case '\r': case '\n': Paragraph(); return;
      case '\t': Char('\t'); return;
      default: return;
    }
  }

  // The order of the tests matters: fallback first, then words that must work inside skipped
  // groups too, then the font table, and formatting and text last.
  void Word(std::string_view w, std::optional<int> param) {
    State& s = St();
    if (skipChars_ > 0 && s.dest == Dest::Text) {
      // A control word stands for one character of a \uN's fallback.
      --skipChars_;
      if (w != "par" && w != "cell" && w != "row") return;
    }
    // Raw bytes follow that may contain braces or backslashes, so they are jumped over before the
    // destination is looked at; pictures hold them inside skipped groups. A missing or negative
    // length counts as 0, and the jump stops at the end of input.
    if (w == "bin") {
      pos_ = std::min(in_.size(), pos_ + static_cast<size_t>(std::max(0, param.value_or(0))));
      return;
    }
    if (w == "fonttbl") {
      s.dest = Dest::FontTable;
      return;
    }
    if (SkippedDestination(w)) {
      s.dest = Dest::Skip;
      return;
    }
    if (s.dest == Dest::FontTable) {
      // Inside the table \f names the entry being defined, not the font of the text.
      // {\f1\fcharset204 ...} files page 1251 under font 1.
      if (w == "f" && param) fontEntry_ = *param;
      if (w == "fcharset" && param) fontCodePages_[fontEntry_] = CharsetCodePage(*param);
      return;
    }
    if (w == "ansicpg" && param) {
      documentCodePage_ = *param;
      return;
    }
    if (s.dest == Dest::Skip) return;

    // A switch without a number turns on, as does any number but 0.
    const bool on = !param || *param != 0;
    if (w == "par" || w == "sect" || w == "page") return Paragraph();
    if (w == "line") return Char('\n');
    if (w == "tab" || w == "cell" || w == "nestcell") return Char('\t');
    if (w == "row" || w == "nestrow") return EndRow();
    if (w == "u" && param) return Unicode(*param);
    if (w == "uc" && param) {
      s.uc = std::clamp(*param, 0, 10);
      return;
    }
    if (w == "b") s.bold = on;
    else if (w == "i") s.italic = on;
    else if (w == "ulnone") s.underline = false;
    else if (UnderlineOn(w)) s.underline = on;
    else if (w == "fs" && param && *param > 0) s.halfPoints = std::min(*param, 3276);
    else if (w == "f" && param) s.font = *param;
    else if (w == "plain") {
      s.bold = s.italic = s.underline = false;
      s.halfPoints = 24;
    } else if (w == "pard") {
      s.align = RtfAlign::Left;
    } else if (w == "ql") s.align = RtfAlign::Left;
    else if (w == "qc") s.align = RtfAlign::Center;
    else if (w == "qr") s.align = RtfAlign::Right;
    else if (w == "qj" || w == "qd") s.align = RtfAlign::Justify;
    else if (w == "emdash") Char(0x2014);
    else if (w == "endash") Char(0x2013);
    else if (w == "bullet") Char(0x2022);
    else if (w == "lquote") Char(0x2018);
    else if (w == "rquote") Char(0x2019);
    else if (w == "ldblquote") Char(0x201C);
    else if (w == "rdblquote") Char(0x201D);
    else if (w == "emspace") Char(0x2003);
    else if (w == "enspace") Char(0x2002);
  }

  void Unicode(int value) {
    // A signed 16-bit number; anything else is damage.
    char32_t c = value < -32768 || value > 65535 ? 0xFFFD : static_cast<char32_t>(value < 0 ? value + 65536 : value);
    skipChars_ = 0;
    if (c >= 0xD800 && c <= 0xDBFF) {
      highSurrogate_ = c;
    } else {
      if (c >= 0xDC00 && c <= 0xDFFF) {
        c = highSurrogate_ ? 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (c - 0xDC00) : 0xFFFD;
        highSurrogate_ = 0;
      }
      Char(c);
    }
    // Set after Char has run, since Char would otherwise take the character itself for its own
    // fallback.
    skipChars_ = St().uc;
  }

  // Decoded text comes through here one character at a time, and the fallback is counted here too.
  // A new run starts when bold, italic, underline or size changes; a new font number alone does
  // not split the text.
  void Char(char32_t c) {
    if (St().dest != Dest::Text) return;
    if (skipChars_ > 0) {
      --skipChars_;
      return;
    }
    const State& s = St();
    RtfRun* run = cur_.runs.empty() ? nullptr : &cur_.runs.back();
    if (!run || run->bold != s.bold || run->italic != s.italic || run->underline != s.underline ||
        run->halfPoints != s.halfPoints) {
      cur_.runs.push_back(RtfRun{"", s.bold, s.italic, s.underline, s.halfPoints});
      run = &cur_.runs.back();
    }
    AppendUtf8(run->text, c);
  }

  void Paragraph() {
    // ControlSymbol calls this without looking at the destination, so a backslash line break in a
    // skipped group has to be stopped here.
    if (St().dest != Dest::Text) return;
    EndParagraph(true);
  }

  void EndRow() {
    if (St().dest != Dest::Text) return;
    // The last cell's mark ends the row; drop it.
    if (!cur_.runs.empty() && !cur_.runs.back().text.empty() && cur_.runs.back().text.back() == '\t')
      cur_.runs.back().text.pop_back();
    // When the closing tab was all its run held, the emptied run goes too. "A\cell B\cell\row"
    // leaves "A", a tab and "B".
    if (!cur_.runs.empty() && cur_.runs.back().text.empty()) cur_.runs.pop_back();
    cur_.tableRow = true;
    EndParagraph(true);
  }

  // With always set, a blank paragraph is kept as an empty entry. The alignment is read now, at
  // the end, so the last alignment word before the mark holds for the whole paragraph.
  void EndParagraph(bool always) {
    if (!always && cur_.runs.empty()) return;
    cur_.align = stack_.empty() ? RtfAlign::Left : St().align;
    doc_.paragraphs.push_back(std::move(cur_));
    // A moved-from paragraph has no guaranteed contents, so the next one starts from a fresh
    // object.
    cur_ = RtfParagraph{};
  }

  std::string_view in_;
  size_t pos_ = 0;
  bool done_ = false;
  std::vector<State> stack_;
  RtfDocument doc_;
  RtfParagraph cur_;
  // Applies until an \ansicpg is met.
  int documentCodePage_ = 1251;
  std::map<int, int> fontCodePages_;
  int fontEntry_ = -1;
  int skipChars_ = 0;
  char32_t highSurrogate_ = 0;
};

}  // namespace

std::string RtfParagraph::Text() const {
  std::string s;
  for (const RtfRun& r : runs) s += r.text;
  return s;
}

// No line feed follows the last paragraph. A \line inside a paragraph gives the same character, so
// the result does not tell the two apart.
std::string RtfDocument::PlainText() const {
  std::string s;
  for (size_t i = 0; i < paragraphs.size(); ++i) {
    if (i) s += '\n';
    s += paragraphs[i].Text();
  }
  return s;
}

// The Reader only views the bytes; it ends with this call, so they need not live longer.
RtfDocument ReadRtf(std::string_view bytes) { return Reader(bytes).Run(); }

}  // namespace qv
