#pragma once
// TBaseCueEditorForm: the common body of the cue editors. It sets the cue positions of one item
// (the host's working copy, changed in place) while pre-listening to it through the host's PFL
// source control, shows them in two marker lists (favourites and all), exports the item to its
// tag, sidecar file or database, and takes the remote commands that begin with "PFL ". Every
// open cue editor executes them. The host hands its control over through OnWantSourceControl.

#include "core/contracts/playlist_item.h"
#include "editors/cue_marker_tree_view.h"
#include "gui/base_instance_form.h"
#include "gui/options/option_enums.h"
#include "playout/source_control.h"

#include <functional>

class QLabel;
class QPushButton;
class QTabWidget;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace kestrova {

class TEditCueDataForm;
class IAudioSource;
class IDatabase;

inline constexpr TGUID kCueEditorFormCategoryID = TGUID::Parse("{CFE61657-4E38-424F-BA45-8C1F02D06B93}");

// The category of the cue editor classes; a form supports it as a marker.
class ICueEditorForm {
public:
    KESTROVA_INTERFACE("{CFE61657-4E38-424F-BA45-8C1F02D06B93}");
    virtual ~ICueEditorForm() = default;
};

class TBaseCueEditorForm : public TBaseInstanceForm, public ICueEditorForm {
    KESTROVA_FORM(TBaseCueEditorForm)
public:
    TBaseCueEditorForm(QWidget* owner, const TInstanceRef& instance);
    ~TBaseCueEditorForm() override;

    void FormCreate() override;
    void HandleMessage(const TMessageRef& message) override;

    // Shows an item (null clears); drops any source control held before.
    virtual void LoadCueData(const TRef<IPlaylistItem>& item);
    virtual void UpdateButtons();
    virtual void ResetPosition();
    void SetSourceControl(const TRef<ISourceControl>& control);
    void SetExportVisible(bool value);
    // Selects the row of that type in both marker lists.
    void SelectPositionType(TCuePositionType type);

    // The host's control, asked for through OnWantSourceControl when none is held; raises
    // "Unable to get PFL source control" without a host.
    TRef<ISourceControl> GetSourceControl();
    const TRef<ISourceControl>& HeldSourceControl() const { return m_sourceControl; }
    const TRef<IPlaylistItem>& Item() const { return m_item; }
    TTimeValue StoredPosition() const { return m_storedPosition; }
    // The playback position: the control's, else the stored one (0 when none).
    TTimeValue CurrentPosition();

    // The buttons' work.
    void PlayClick();
    void PauseClick();
    void ResetClick();
    void EndMonClick();
    void PlayFrom(TTimeValue position);
    void Seek(TTimeValue position);
    void ExportTag();
    void ExportKMD();
    void ExportDatabase();
    // The display timer's work.
    virtual void TimerTick();
    // A "PFL ..." command; false when the text is none.
    bool ExecutePFLCommand(const std::string& command);

    std::function<void(TBaseCueEditorForm*, TRef<ISourceControl>&)> OnWantSourceControl;
    // Runs when the editor's window is closed (a tool window of a host).
    std::function<void(TBaseCueEditorForm*)> OnClose;

    QWidget* pnlTop = nullptr;
    QTabWidget* pcMain = nullptr;
    QWidget* tsFavoriteMarkers = nullptr;
    QWidget* tsAllMarkers = nullptr;
    TCueMarkerTreeView* FavoriteMarkers = nullptr;
    TCueMarkerTreeView* AllMarkers = nullptr;
    QWidget* tsOther = nullptr;
    TEditCueDataForm* CueDataEditor = nullptr;
    QWidget* pnlToolbar = nullptr;
    QToolButton* btnPlay = nullptr;
    QToolButton* btnPause = nullptr;
    QToolButton* btnReset = nullptr;
    QToolButton* btnEndMon = nullptr;
    QLabel* btnElapsed = nullptr;
    QLabel* btnRemain = nullptr;
    QLabel* btnRamp = nullptr;
    QTimer* timTimer = nullptr;
    QWidget* pnlExport = nullptr;
    QPushButton* btnExportTag = nullptr;
    QPushButton* btnExportKMD = nullptr;
    QPushButton* btnExportDatabase = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    QVBoxLayout* TopLayout() const { return m_topLayout; }
    TCueEditorOptions Options() const { return m_options; }
    // Runs a button's work; an error shows in a message box.
    void Guarded(const std::function<void()>& work);

private:
    void PositionChanged(TTimeValue value);
    void StopCueMode();

    TRef<IPlaylistItem> m_item;
    TRef<IDatabase> m_database;
    TRef<ISourceControl> m_sourceControl;
    TRef<IAudioSource> m_audioSource;
    TTimeValue m_storedPosition = -1;
    TCueEditorOptions m_options;
    TCuePositionTypes m_favorites;
    std::string m_baseCaption;
    QVBoxLayout* m_topLayout = nullptr;
    IObservable* m_observedRemote = nullptr;
};

} // namespace kestrova
