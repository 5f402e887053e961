/*
 * Reads a rich text file into paragraphs and runs, then writes them through one cursor into a
 * QTextDocument, with sizes converted to pixels of the given resolution.
 */
#include "graph/ui/well_document.h"

#include <QFile>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

namespace qv {

namespace {

constexpr double kTabMm = 25.0;  // tab stops, and the cells of table rows

Qt::Alignment AlignmentOf(RtfAlign a) {
  switch (a) {
    case RtfAlign::Center: return Qt::AlignHCenter;
    case RtfAlign::Right: return Qt::AlignRight;
    case RtfAlign::Justify: return Qt::AlignJustify;
    default: return Qt::AlignLeft;
  }
}

}  // namespace

RtfDocument ReadWellDocument(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = f.readAll();
  return ReadRtf(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

std::unique_ptr<QTextDocument> BuildTextDocument(const RtfDocument& doc, double dpi) {
  auto text = std::make_unique<QTextDocument>();
  const double pixelsPerPoint = dpi / 72.0;
  QFont base = text->defaultFont();
  // Adding 0.5 rounds to the nearest pixel: 12 points at 96 dpi are 16 pixels.
  base.setPixelSize(std::max(1, static_cast<int>(12 * pixelsPerPoint + 0.5)));
  text->setDefaultFont(base);
  QTextOption option = text->defaultTextOption();
  // At 96 dpi 25 mm come to about 94.5 pixels.
  option.setTabStopDistance(kTabMm / 25.4 * dpi);
  text->setDefaultTextOption(option);

  QTextCursor cursor(text.get());
  bool first = true;
  for (const RtfParagraph& para : doc.paragraphs) {
    QTextBlockFormat block;
    block.setAlignment(AlignmentOf(para.align));
    // A new document already holds one empty block; the first paragraph takes it over, or the page
    // would begin with a blank line.
    if (first) cursor.setBlockFormat(block);
    else cursor.insertBlock(block);
    first = false;
    for (const RtfRun& run : para.runs) {
      QTextCharFormat fmt;
      QFont font = base;
      // 21 half points at 96 dpi give 14 pixels. The lower limit of 1 is needed because Qt rejects
      // a pixel size of zero.
      font.setPixelSize(std::max(1, static_cast<int>(run.halfPoints / 2.0 * pixelsPerPoint + 0.5)));
      font.setBold(run.bold);
      font.setItalic(run.italic);
      font.setUnderline(run.underline);
      fmt.setFont(font);
      fmt.setForeground(Qt::black);
      QString s = QString::fromUtf8(run.text.data(), static_cast<qsizetype>(run.text.size()));
      // insertText would turn a newline into a new block; the line separator keeps the run inside
      // its paragraph.
      s.replace(QChar('\n'), QChar::LineSeparator);
      cursor.insertText(s, fmt);
    }
  }
  return text;
}

}  // namespace qv
