#pragma once
// The "Live Feed" page of the item properties dialog: the record device to relay ("No recording"
// or one of the instance's record devices) and the delay. An item whose device is not in this
// machine's list shows an extra entry "<ID> (not available)" and keeps its ID unless the user
// chooses another entry, so that saving any other change on another machine does not erase it.

#include "gui/itempages/base_edit_playlist_item_page_form.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace kestrova {

class TLiveFeedEditPlaylistItemPageForm : public TBaseEditPlaylistItemPageForm {
    KESTROVA_FORM(TLiveFeedEditPlaylistItemPageForm)
public:
    TLiveFeedEditPlaylistItemPageForm(QWidget* owner, const TInstanceRef& instance);

    static std::string GetClassDescription();
    static int32_t GetPageOrder() { return 2; }
    static bool SupportsItem(const TRef<IInterface>& item, const TRef<IInterface>& metadata);

    void FormCreate() override;
    void LoadItem() override;
    void SaveItem() override;

    QGroupBox* gbRecordDevice = nullptr;
    QComboBox* cbRecordDevice = nullptr;
    QGroupBox* gbSettings = nullptr;
    QLabel* lblDelay = nullptr;
    QLineEdit* edDelay = nullptr;

private:
    void RemoveUnavailableEntry();
};

// A delay as the page shows it: "0.###" (up to three decimals, no trailing zeros), empty for 0
// and below.
std::string DelayToText(double delay);

} // namespace kestrova
