#pragma once
// The recorded pictures of the print layout: every element is drawn once
// into a QPicture, in the pixels of the printer it is made for, and played
// at any size on the screen and on the printer, so the preview shows exactly
// what is printed. QPicture replays at its own 96 dpi and rescales by the
// target's resolution; playing undoes that, so the recorded coordinates map
// straight onto the target rectangle.
#include <QPicture>
#include <QRectF>
#include <QSize>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QPainter;
class QTextDocument;

namespace qv {

struct LayoutPicture {
  QPicture picture;
  QSize frame;      // the element's rectangle in the recording's pixels
  double dpi = 96;  // the recording's resolution (the printer's)
};

// Records `draw` into a picture of `frame` pixels at `dpi`; drawing outside
// the frame is clipped.
std::unique_ptr<LayoutPicture> RecordPicture(QSize frame, double dpi,
                                             const std::function<void(QPainter&)>& draw);
// Plays the picture stretched into the target rectangle (the painter's coordinates).
void PlayPicture(QPainter& painter, const LayoutPicture& picture, const QRectF& target);

// Lines of text as the instrument panel gives them, in a font of 5 mm cell
// height (character set 204, default face), broken only at '\n'. Lines that
// would not fit the frame at that size are drawn smaller, down to half of
// it; what still does not fit is cut at the frame.
constexpr int32_t kPanelFontHeight = 50;  // 0.1 mm
void DrawPanelText(QPainter& painter, double dpi, const std::string& text, QSize frame);
// The first page of a document in the frame (the document is laid out to
// the frame's width; what does not fit on the first page is left out).
void DrawDocumentFirstPage(QPainter& painter, QTextDocument& document, QSize frame);

}  // namespace qv
