/*
 * Resamples pictures and produces the grey and pale looks, working on 32-bit pixels. ResizePNG
 * maps each target pixel back into the source with one TAxis per direction, then mixes the four
 * surrounding pixels by distance. The functions share no state and change the picture they are
 * given.
 */
#include "gui/icons/png_resize.h"

#include "core/exceptions.h"

#include <cmath>

namespace kestrova {

namespace {

bool HasAlpha(const QImage& image) { return image.hasAlphaChannel(); }

// Only 8-bit colour pictures: what Qt loads an RGB or RGBA PNG as.
bool IsRGBOrRGBA(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return true;
    default:
        return false;
    }
}

// Along an axis one pixel long every target pixel takes that one source pixel; the general
// factor would divide by zero there.
struct TAxis {
    float factor = 0; // target pixels per source step
    int last = 0;     // the last source index

    TAxis(int target, int source) : last(source - 1) {
        if (last > 0)
            factor = static_cast<float>(target) / static_cast<float>(last);
    }
    // Splits a target position into a source index and the share of the next pixel. With 4 source
    // and 6 target pixels, last is 3 and factor 2, so target 5 lies at 2.5: index 2, weight 0.5.
    void Locate(int targetIndex, int& index, float& weight) const {
        if (last <= 0) {
            index = 0;
            weight = 0;
            return;
        }
        float position = static_cast<float>(targetIndex) / factor;
        index = static_cast<int>(position);
        weight = position - static_cast<float>(index);
    }
    // Stays on the last pixel at the edge, so the neighbour never lies outside the source.
    int Next(int index) const { return index < last ? index + 1 : index; }
};

// Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. A result outside 0 to 255 throws
// rather than wraps.
int Channel(double value) {
    double rounded = std::nearbyint(value); // halves to the even neighbour
    if (rounded < 0 || rounded > 255)
        throw ERangeError("Range check error");
    return static_cast<int>(rounded);
}

} // namespace

void ResizePNG(QImage& image, int width, int height) {
    if (!IsRGBOrRGBA(image))
        throw Exception("Only COLOR_RGBALPHA and COLOR_RGB formats are supported");
    const bool alpha = HasAlpha(image);
    // One 32-bit layout lets the rows be read as QRgb. Premultiplied colours are converted back to
    // plain ones here, since colour and alpha are mixed separately below.
    QImage source = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QImage target(width, height, source.format());
    const TAxis xAxis(width, source.width());
    const TAxis yAxis(height, source.height());
    for (int y = 0; y < height; ++y) {
        int iy;
        float wy;
        yAxis.Locate(y, iy, wy);
        const auto* row0 = reinterpret_cast<const QRgb*>(source.constScanLine(iy));
        const auto* row1 = reinterpret_cast<const QRgb*>(source.constScanLine(yAxis.Next(iy)));
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int ix;
            float wx;
            xAxis.Locate(x, ix, wx);
            const int ix1 = xAxis.Next(ix);
            // The four weights add up to 1, so a mix of channel values stays within their range.
            // With wx 0.5 and wy 0, the two upper pixels count half each.
            const double w00 = (1.0 - wx) * (1.0 - wy), w10 = double(wx) * (1.0 - wy);
            const double w01 = (1.0 - wx) * double(wy), w11 = double(wx) * double(wy);
            auto mix = [&](int (*channel)(QRgb)) {
                return Channel(channel(row0[ix]) * w00 + channel(row0[ix1]) * w10 +
                               channel(row1[ix]) * w01 + channel(row1[ix1]) * w11);
            };
            out[x] = qRgba(mix(qRed), mix(qGreen), mix(qBlue), alpha ? mix(qAlpha) : 255);
        }
    }
    // Assigned only at the end: if anything above throws, the caller still has the original, which
    // TPNGStore::GetImage needs for its fallback scaling.
    image = target;
}

void GrayscalePNG(QImage& image) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = line[x];
            // The factors add up to 1, so white stays 255; pure red gives 76.245, hence 76.
            int grey = static_cast<int>(
                std::lround(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)));
            line[x] = qRgba(grey, grey, grey, qAlpha(p));
        }
    }
}

void BlendPNG(QImage& image) {
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = line[x];
            // Multiplying before the integer division keeps the precision; the rest is cut off, so
            // alpha 255 becomes 127 and 128 becomes 63.
            line[x] = qRgba(qRed(p), qGreen(p), qBlue(p), qAlpha(p) * 127 / 255);
        }
    }
}

// Keeps the proportions: 24 x 16 at height 24 gives 36, and 5 x 2 at height 1 gives 2.5, hence 2.
// A height of zero or less returns the width unchanged, which avoids the division by zero.
int ScaledWidth(int width, int height, int targetHeight) {
    if (height <= 0)
        return width;
    return static_cast<int>(
        std::nearbyint(static_cast<double>(width) * targetHeight / static_cast<double>(height)));
}

} // namespace kestrova
