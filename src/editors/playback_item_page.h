#pragma once
// The "Playback" page of the item properties dialog: timing and fixed time, the item options,
// fade duration, amplification, tempo and pitch, and the start and stop action lists.
// Amplification, tempo and pitch go to the working item at once, so pre-listening follows them;
// the rest on OK. The action list editors edit the working item's lists in place.

#include "gui/itempages/base_edit_playlist_item_page_form.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QSpinBox;

namespace kestrova {

class TEditActionListForm;

class TPlaybackEditPlaylistItemPageForm : public TBaseEditPlaylistItemPageForm {
    KESTROVA_FORM(TPlaybackEditPlaylistItemPageForm)
public:
    TPlaybackEditPlaylistItemPageForm(QWidget* owner, const TInstanceRef& instance);

    static std::string GetClassDescription();
    static int32_t GetPageOrder() { return 2; }
    static bool SupportsItem(const TRef<IInterface>& item, const TRef<IInterface>& metadata);

    void FormCreate() override;
    void LoadItem() override;
    void SaveItem() override;
    void ClearItem() override;
    void ItemChanged(int32_t changes) override;

    // The option each row of clbOptions stands for.
    const std::vector<TPlaylistItemOption>& ListedOptions() const { return m_options; }
    TEditActionListForm* StartActionsEditor() const { return m_startActions; }
    TEditActionListForm* StopActionsEditor() const { return m_stopActions; }

    QComboBox* cbTiming = nullptr;
    QDateTimeEdit* dtpFixTime = nullptr;
    QCheckBox* cbHourlyFixedTime = nullptr;
    QListWidget* clbOptions = nullptr;
    QGroupBox* gbSettings = nullptr;
    QLineEdit* edFadeDuration = nullptr;
    QSpinBox* udFadeDuration = nullptr;
    QLineEdit* edAmplification = nullptr;
    QSpinBox* udAmplification = nullptr;
    QLineEdit* edTempo = nullptr;
    QSpinBox* udTempo = nullptr;
    QLineEdit* edPitch = nullptr;
    QSpinBox* udPitch = nullptr;
    QGroupBox* gbStartActions = nullptr;
    QGroupBox* gbStopActions = nullptr;

private:
    void TimingChange();
    // An up-down and its edit field: a click or a valid text applies; another text is replaced.
    void Pair(QLineEdit* edit, QSpinBox* upDown, bool live);
    void ApplyLive();
    void ReadLive();

    std::vector<TPlaylistItemOption> m_options;
    TEditActionListForm* m_startActions = nullptr;
    TEditActionListForm* m_stopActions = nullptr;
    bool m_loading = false;
};

} // namespace kestrova
