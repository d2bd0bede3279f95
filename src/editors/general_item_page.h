#pragma once
// The "General" page of the item properties dialog: texts, item type, duration, the file name,
// URL or command, colour, icon and the attributes of the item. Title and artists go to the
// working item while they are typed (the dialog's caption follows); the rest on OK.

#include "gui/itempages/base_edit_playlist_item_page_form.h"

#include <QColor>

#include <map>
#include <string>
#include <vector>

class QColorDialog;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace kestrova {

class TGeneralEditPlaylistItemPageForm : public TBaseEditPlaylistItemPageForm {
    KESTROVA_FORM(TGeneralEditPlaylistItemPageForm)
public:
    TGeneralEditPlaylistItemPageForm(QWidget* owner, const TInstanceRef& instance);
    // Keeps the colour dialog's custom colours.
    ~TGeneralEditPlaylistItemPageForm() override;

    static std::string GetClassDescription();
    static int32_t GetPageOrder() { return 0; }
    static bool SupportsItem(const TRef<IInterface>& item, const TRef<IInterface>& metadata);

    void FormCreate() override;
    void LoadItem() override;
    void SaveItem() override;
    void ItemChanged(int32_t changes) override;

    // The values offered for an attribute: the current value first, then the configured ones.
    std::vector<std::string> AttributePickList(const std::string& name,
                                               const std::string& current) const;
    // The colour the panel shows; invalid for "(not set)".
    QColor PanelColor() const { return m_colored ? m_color : QColor(); }

    // The buttons' work (the colour and picture dialogs run modally).
    void ColorSelectClick();
    void ColorClearClick();
    void IconSelectClick();
    void IconClearClick();

    QLineEdit* edTitle = nullptr;
    QPlainTextEdit* memArtists = nullptr;
    QComboBox* cbItemType = nullptr;
    QLineEdit* edDuration = nullptr;
    QLineEdit* edEndType = nullptr;
    QLineEdit* edDatabaseID = nullptr;
    QLineEdit* edExternalID = nullptr;
    QPlainTextEdit* memComment = nullptr;
    QLabel* lblURL = nullptr;
    QLineEdit* edURL = nullptr;
    QLabel* pnlColor = nullptr;
    QPushButton* btnColorSelect = nullptr;
    QPushButton* btnColorClear = nullptr;
    QColorDialog* cdColor = nullptr;
    QWidget* pnlIcon = nullptr;
    QLabel* imgIcon = nullptr;
    QPushButton* btnIconSelect = nullptr;
    QPushButton* btnIconClear = nullptr;
    QTableWidget* vleAttributes = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowColor(bool colored, const QColor& color);
    // Shows the item's icon; raises when the picture cannot be read.
    void ShowIcon();
    void DurationExit();
    void AddAttributeRow(const std::string& name, const std::string& value);

    std::vector<std::pair<std::string, std::string>> m_configuredAttributes;
    std::string m_loadedDuration;
    Qt::KeyboardModifiers m_lastKeyModifiers = Qt::NoModifier;
    bool m_colored = false;
    QColor m_color;
    bool m_loading = false;
};

// The item's artists, one a line.
std::string ArtistsText(const TRef<IPlaylistItem>& item);

// "Color<letter>=#rrggbb" for the 16 custom colours of the colour dialogs, and back.
void ReadCustomColors(const TInstanceRef& instance);
void WriteCustomColors(const TInstanceRef& instance);

} // namespace kestrova
