#pragma once
// PNG files of drawn images, written fast: 8-bit RGB rows, each filtered
// against the row above, deflated at zlib's fastest level with run-length
// matching. Graph pictures (white paper, thin curves, text) keep their size
// within a few percent of the default encoder's at a fraction of its time.
#include <QImage>
#include <QString>

namespace qv {

// Writes the image (its opaque colours; alpha is dropped) with its
// resolution; false when the file cannot be written.
bool SavePngFast(const QImage& image, const QString& path);

}  // namespace qv
