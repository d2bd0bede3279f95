#pragma once
// The picture operations of the icon store: bilinear resampling of 8-bit RGB and RGBA pictures
// and the greyscale and pale effects of disabled looks.

#include <QImage>

namespace kestrova {

// Bilinear resampling in place. Pictures other than 8-bit RGB or RGBA raise
// "Only COLOR_RGBALPHA and COLOR_RGB formats are supported".
void ResizePNG(QImage& image, int width, int height);

// grey = round(0.299 R + 0.587 G + 0.114 B) (amount 255: fully grey); alpha stays.
void GrayscalePNG(QImage& image);
// Halves the alpha of every pixel (amount 127 of 255): the pale look.
void BlendPNG(QImage& image);

// Width of a picture of width x height scaled to targetHeight (halves round to even).
int ScaledWidth(int width, int height, int targetHeight);

} // namespace kestrova
