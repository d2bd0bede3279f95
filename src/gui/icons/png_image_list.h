#pragma once
// Image lists of toolbars, buttons and views, filled from the icon store; the image index is the
// position in the list.

#include <QIcon>
#include <QImage>

#include <memory>
#include <string>
#include <vector>

class QAbstractButton;

namespace kestrova {

class TPNGImageList {
public:
    explicit TPNGImageList(int size) : m_size(size) {}
    int Size() const { return m_size; }
    int Count() const { return static_cast<int>(m_images.size()); }
    void Add(const QImage& image) { m_images.push_back(image); }
    // An empty picture for an index outside the list.
    QImage Image(int index) const;
    QIcon Icon(int index) const;

private:
    int m_size;
    std::vector<QImage> m_images;
};

// A new list of size x size pictures: the template's first (when given), then one per name
// (GetImage(name, size, grayscale, blended)).
std::unique_ptr<TPNGImageList> CreatePNGImageList(int size, const TPNGImageList* iTemplate,
                                                  const std::vector<std::string>& names,
                                                  bool grayscale, bool blended);
// The normal list and the disabled one (grey and pale).
void CreatePNGImageLists(int size, const TPNGImageList* iTemplate,
                         const std::vector<std::string>& names,
                         std::unique_ptr<TPNGImageList>& images,
                         std::unique_ptr<TPNGImageList>& disabledImages);

// The button's icon := the named picture at its natural size.
void SetBitBtnPNG(QAbstractButton* button, const std::string& name);
void SetSpeedButtonPNG(QAbstractButton* button, const std::string& name);

} // namespace kestrova
