#pragma once
// The well document on the page: the rich text read by the subset reader,
// turned into a QTextDocument whose fonts are sized for a device resolution.
#include <QString>
#include <memory>

#include "graph/rtf_reader.h"

class QTextDocument;

namespace qv {

// The document of a file; an empty, invalid one when it cannot be read.
RtfDocument ReadWellDocument(const QString& path);
// Fonts and tab stops in pixels of `dpi`; table rows get tab stops of
// their own so that the cells line up.
std::unique_ptr<QTextDocument> BuildTextDocument(const RtfDocument& doc, double dpi);

}  // namespace qv
