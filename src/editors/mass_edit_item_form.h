#pragma once
// TMassEditItemForm: gives many playlist items one value at a time (title, artists, end type,
// item type, comment, one attribute, colour or amplification). Every apply button changes
// copies of the items, shown in a read-only list; OK assigns the copies to the caller's items.

#include "core/contracts/playlist.h"
#include "gui/base_instance_form.h"

#include <QColor>

class QColorDialog;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace kestrova {

class TTextPlaylistTreeView;

class TMassEditItemForm : public TBaseInstanceForm {
    KESTROVA_FORM(TMassEditItemForm)
public:
    TMassEditItemForm(QWidget* owner, const TRef<IPlaylist>& items, const TInstanceRef& instance);
    // Keeps the colour dialog's custom colours.
    ~TMassEditItemForm() override;

    void FormCreate() override;

    const TRef<IPlaylist>& WorkingList() const { return m_working; }
    TTextPlaylistTreeView* View() const { return m_view; }

    // Runs the colour dialog on the shape's colour.
    void ShapeClick();
    // The colour the shape shows; invalid for none.
    QColor ShapeColor() const { return m_colored ? m_color : QColor(); }

    QWidget* pnlPlaylist = nullptr;
    QLineEdit* edTitle = nullptr;
    QPushButton* btnApplyTitle = nullptr;
    QPlainTextEdit* memArtists = nullptr;
    QPushButton* btnApplyArtists = nullptr;
    QLineEdit* edEndType = nullptr;
    QPushButton* btnApplyEndType = nullptr;
    QComboBox* cbItemType = nullptr;
    QPushButton* btnApplyType = nullptr;
    QPlainTextEdit* memComment = nullptr;
    QPushButton* btnApplyComment = nullptr;
    QComboBox* cbAttributeName = nullptr;
    QComboBox* cbAttributeValue = nullptr;
    QPushButton* btnApplyAttribute = nullptr;
    QPushButton* shColor = nullptr;
    QPushButton* btnResetColor = nullptr;
    QPushButton* btnApplyColor = nullptr;
    QColorDialog* cdColor = nullptr;
    QLineEdit* edAmplification = nullptr;
    QSpinBox* udAmplification = nullptr;
    QPushButton* btnApplyAmplfication = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void FillFields();
    void AttributeNameChange();
    void ShowShapeColor(bool colored, const QColor& color);
    // Runs change over every working item inside one update of the list, then enables OK.
    void ApplyToAll(const std::function<void(const TRef<IPlaylistItem>&)>& change);
    void OkClick();

    TRef<IPlaylist> m_items;
    TRef<IPlaylist> m_working;
    TTextPlaylistTreeView* m_view = nullptr;
    bool m_colored = false;
    QColor m_color;
};

} // namespace kestrova
