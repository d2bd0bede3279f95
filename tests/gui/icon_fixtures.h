#pragma once
// Icons for the icon-store tests, written as real PNG files at test time.

#include "gui/icons/png_store.h"

#include <QImage>

#include <filesystem>
#include <string>

namespace kestrova::test {

// A picture of one colour.
inline QImage SolidImage(int width, int height, QColor color,
                         QImage::Format format = QImage::Format_ARGB32) {
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

// Saves image as <folder>/images/<relative>.png, making the folders.
inline void SaveIcon(const std::string& folder, const std::string& relative, const QImage& image) {
    std::filesystem::path path = std::filesystem::path(folder) / "images" / (relative + ".png");
    std::filesystem::create_directories(path.parent_path());
    if (!image.save(QString::fromStdString(path.string()), "PNG"))
        throw std::runtime_error("cannot write " + path.string());
}

// The store looks into folder from now on and has forgotten what it cached.
inline void UseProgramFolder(const std::string& folder) {
    TPNGStore::Instance().SetProgramFolder(folder);
    TPNGStore::Instance().Clear();
}

} // namespace kestrova::test
