/*
 * Fills combo boxes and a check list from enumerations, one row per value in ascending order, so
 * that row number, image index and enumeration value are one and the same number.
 * GetItemTypeCheckList depends on this when it turns ticked rows back into a set. The icon lists
 * sit in one function-local static struct, are built when first asked for and are then shared by
 * later calls until FreeGUIImageLists empties the struct.
 */
#include "gui/widgets/item_fillers.h"

#include "core/ascii_text.h"
#include "core/enum_names.h"
#include "gui/icons/png_image_list.h"
#include "gui/qt_text.h"

#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>

#include <memory>
#include <string>
#include <vector>

namespace kestrova {

namespace {

// Entry i is the prefix plus the lower-cased table name of value i. This order is what makes the
// enumeration value usable as image index.
template <class E> std::vector<std::string> IconNames(const std::string& prefix) {
    std::vector<std::string> names;
    for (size_t i = 0; i < EnumCount<E>(); ++i) {
        std::string name = std::string(TEnumTable<E>::Names[i]);
        for (char& c : name)
            c = AsciiLower(c);
        names.push_back(prefix + name);
    }
    return names;
}

struct TGUIImageLists {
    std::unique_ptr<TPNGImageList> timing16;
    std::unique_ptr<TPNGImageList> timing22;
    std::unique_ptr<TPNGImageList> itemTypes16;
};

TGUIImageLists& Lists() {
    static TGUIImageLists lists;
    return lists;
}

const TPNGImageList& Built(std::unique_ptr<TPNGImageList>& list, int size,
                           const std::vector<std::string>& names) {
    // Size and names count only while the slot is empty; a list already built is returned as it
    // is.
    if (!list)
        list = CreatePNGImageList(size, nullptr, names, false, false);
    return *list;
}

} // namespace

const TPNGImageList& TimingImages(int size) {
    // Sizes other than 22 fall back to 16, here and in the size passed below: TimingImages(20)
    // yields the 16 pixel list.
    auto& list = size == 22 ? Lists().timing22 : Lists().timing16;
    return Built(list, size == 22 ? 22 : 16, IconNames<TTiming>("timing_"));
}

const TPNGImageList& ItemTypeImages() {
    return Built(Lists().itemTypes16, 16, IconNames<TPlaylistItemType>("itemtype_"));
}

// Destroys the lists, so references obtained earlier from TimingImages or ItemTypeImages must not
// be used after this call.
void FreeGUIImageLists() { Lists() = TGUIImageLists{}; }

void FillTimingComboBox(QComboBox& box) {
    const TPNGImageList& images = TimingImages(16);
    box.clear();
    box.setIconSize(QSize(16, 16));
    for (size_t i = 0; i < EnumCount<TTiming>(); ++i)
        box.addItem(images.Icon(static_cast<int>(i)),
                    ToQString(TimingCaption(static_cast<TTiming>(i))));
}

void FillItemTypeComboBox(QComboBox& box) {
    const TPNGImageList& images = ItemTypeImages();
    box.clear();
    box.setIconSize(QSize(16, 16));
    for (size_t i = 0; i < EnumCount<TPlaylistItemType>(); ++i)
        box.addItem(images.Icon(static_cast<int>(i)),
                    ToQString(PlaylistItemTypeCaption(static_cast<TPlaylistItemType>(i))));
}

void FillItemTypeCheckList(QListWidget& checkList, TPlaylistItemTypes types) {
    checkList.clear();
    for (size_t i = 0; i < EnumCount<TPlaylistItemType>(); ++i) {
        auto type = static_cast<TPlaylistItemType>(i);
        // Passing the list as parent appends the row and makes the list its owner, so clear()
        // deletes it.
        auto* row = new QListWidgetItem(
            ToQString(type == pitUnknown ? _("Unknown/not set") : PlaylistItemTypeCaption(type)),
            &checkList);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(types.Contains(type) ? Qt::Checked : Qt::Unchecked);
    }
}

TPlaylistItemTypes GetItemTypeCheckList(QListWidget& checkList) {
    TPlaylistItemTypes types;
    // The second bound keeps surplus rows from being cast to values outside the enumeration.
    for (int row = 0; row < checkList.count() && row < static_cast<int>(EnumCount<TPlaylistItemType>());
         ++row)
        if (checkList.item(row)->checkState() == Qt::Checked)
            types.Include(static_cast<TPlaylistItemType>(row));
    return types;
}

void SetGroupBoxEnabled(QGroupBox& box, bool enabled) {
    box.setEnabled(enabled);
    QPalette palette = box.palette();
    const QColor caption = enabled ? QColor(Qt::black) : QColor(Qt::gray);
    // Each colour group holds its own caption colour, so all three are set to make the choice hold
    // in whichever state the box is drawn.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::WindowText, caption);
    box.setPalette(palette);
}

} // namespace kestrova
