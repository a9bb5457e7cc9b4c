// Comparing two pictures pixel by pixel, whatever their formats.
#pragma once

#include <QImage>

namespace stelk::test {

// How many pixels two pictures differ in; -1 when their sizes differ.
inline int pixelsapart(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return -1;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c) n += x.pixel(c, r) != y.pixel(c, r);
    return n;
}

}  // namespace stelk::test
