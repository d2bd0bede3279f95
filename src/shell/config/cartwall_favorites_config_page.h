#pragma once
// TCartwallFavoritesConfigPageForm: the favourite cart sets and folders of the cart wall, in the
// order the cart wall offers them ("Cartwall Favorites", "Item%d"). Entries are reordered by
// dragging one onto another, which swaps the two.

#include "gui/config/base_config_page_form.h"

#include <QListWidget>

class QPushButton;

namespace kestrova {

// The favourites list: a drag of an entry onto another entry of the same list swaps the two and
// selects the dropped-on place; drags from anywhere else are refused.
class TCartwallFavoritesList final : public QListWidget {
public:
    explicit TCartwallFavoritesList(QWidget* parent);

    // What a drag of the entry in that row carries: the list and the row.
    QMimeData* DragData(int row) const;
    // The dragged row when data comes from this list, else -1.
    int DraggedRow(const QMimeData* data) const;

protected:
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class TCartwallFavoritesConfigPageForm : public TBaseConfigPageForm {
    KESTROVA_FORM(TCartwallFavoritesConfigPageForm)
public:
    TCartwallFavoritesConfigPageForm(QWidget* owner, const TInstanceRef& instance, bool live);

    static std::string GetPagePath();

    void FormCreate() override;
    void SaveConfig() override;

    void AddEntry(const std::string& fileOrFolder);
    void DeleteSelected();

    TCartwallFavoritesList* lbFavorites = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnAddFolder = nullptr;
    QPushButton* btnDelete = nullptr;

private:
    void btnAddClick();
    void btnAddFolderClick();
};

} // namespace kestrova
