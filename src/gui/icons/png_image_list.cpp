/*
 * Builds indexed picture lists from the icon store and puts single store pictures on buttons.
 * Lists hold their own QImage values, so they stay usable after the store is cleared.
 */
#include "gui/icons/png_image_list.h"

#include "gui/icons/png_store.h"

#include <QAbstractButton>
#include <QPixmap>

namespace kestrova {

QImage TPNGImageList::Image(int index) const {
    return index >= 0 && index < Count() ? m_images[static_cast<size_t>(index)] : QImage();
}

QIcon TPNGImageList::Icon(int index) const {
    QImage image = Image(index);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

std::unique_ptr<TPNGImageList> CreatePNGImageList(int size, const TPNGImageList* iTemplate,
                                                  const std::vector<std::string>& names,
                                                  bool grayscale, bool blended) {
    auto list = std::make_unique<TPNGImageList>(size);
    // Template pictures keep their indexes and names follow: with three template pictures,
    // names[0] gets index 3.
    if (iTemplate)
        for (int i = 0; i < iTemplate->Count(); ++i)
            list->Add(iTemplate->Image(i));
    // A name that fails to load still adds an empty picture, so the later indexes do not shift.
    for (const std::string& name : names)
        list->Add(GetImage(name, size, grayscale, blended));
    return list;
}

void CreatePNGImageLists(int size, const TPNGImageList* iTemplate,
                         const std::vector<std::string>& names,
                         std::unique_ptr<TPNGImageList>& images,
                         std::unique_ptr<TPNGImageList>& disabledImages) {
    // Both lists are built from the same template and names, so one index means the same icon in
    // either.
    images = CreatePNGImageList(size, iTemplate, names, false, false);
    disabledImages = CreatePNGImageList(size, iTemplate, names, true, true);
}

void SetBitBtnPNG(QAbstractButton* button, const std::string& name) {
    const QImage& image = GetImage(name, -1, false, false);
    button->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    // Without a picture the button keeps its previous icon size.
    if (!image.isNull())
        button->setIconSize(image.size());
}

void SetSpeedButtonPNG(QAbstractButton* button, const std::string& name) {
    SetBitBtnPNG(button, name);
}

} // namespace kestrova
