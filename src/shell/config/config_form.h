#pragma once
// TConfigForm: the main window of the configuration program. A tree of pages beside the active
// page: the welcome page, the number of playlists and players with every playlist and player
// option, the import of an older installation's configuration, and every page registered under
// IConfigPageAdapter, hung into the tree by its page path. Edits stay in the window until Save,
// which writes the records below the counts and lets each page apply and save its own settings;
// records above the counts are neither written nor deleted, so lowering a count loses nothing.
//
// While it lives the window is the instance's engine information, so pages that ask for the
// counts see the ones being edited.

#include "core/contracts/configuration.h"
#include "core/contracts/engine.h"
#include "core/item_enums.h"
#include "core/player_enums.h"
#include "gui/base_instance_form.h"
#include "gui/options/option_enums.h"

#include <array>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kestrova {

class TBaseConfigPageForm;

inline constexpr int kConfigMaxPlaylists = 10;
inline constexpr int kConfigMaxPlayers = 10;

struct TConfigPlayerRecord {
    std::string Name;
    TColor Color = 255;
    int32_t EOFWarning = 10;
    TPlayerOptions Options;
    TPlayerControlOptions ControlOptions;
    TPlayerButtons Buttons;
    TProgressBarOptions ProgressBarOptions;
    TWaveformOptions WaveformOptions;
    TPeakmeterOptions PeakmeterOptions;
    TPlayerCommand ClickCommand = pcNone;
    TPlayerDisplayMode DisplayMode = dmRemain;
    std::string TimeFormatRemain;
    std::string TimeFormatElapsed;
    std::string TimeFormatRamp;
    TPlaylistItemTypes AutoLoadItemTypes;
};

struct TConfigPlaylistRecord {
    int32_t PlayerCount = 2;
    TPlaybackControlOptions Options;
    TPlaylistGUIOptions GUIOptions;
    TControlBarOptions ControlBarOptions;
    TProgressBarOptions ProgressBarOptions;
    int32_t MaxHistoryCount = 0;
    std::array<std::string, 4> BacktimingPrefixes; // fixed, fixed soft, absolute, relative
    std::array<std::string, 4> TimeFormats;        // duration, ramp, ramp overlay, EOF overlay
    std::array<TConfigPlayerRecord, kConfigMaxPlayers> Players;
};

// Reads the records of a playlist and its players with the defaults of the configuration
// program; WriteConfigPlaylist writes the playlist and its first PlayerCount players, each
// option set only for the members the window shows.
TConfigPlaylistRecord ReadConfigPlaylist(IConfiguration& config, int playlist);
void WriteConfigPlaylist(IConfiguration& config, int playlist, const TConfigPlaylistRecord& record);

class TConfigForm : public TBaseInstanceForm, public IEngineInfo {
    KESTROVA_FORM(TConfigForm)
public:
    TConfigForm(QWidget* owner, const TInstanceRef& instance);
    ~TConfigForm() override;

    void FormCreate() override;

    int32_t AddRef() override { return 1; } // the window's lifetime belongs to Qt
    int32_t Release() override { return 1; }

    int32_t GetPlaybackControlCount() override;
    int32_t GetPlayerCount(int32_t iIndex) override;
    int32_t GetCartPlayerCount() override { return m_cartPlayerCount; }
    void SetCartPlayerCount(int32_t iValue) override;

    void btnSaveClick();
    void btnCancelClick();
    // Selects the node of a page path's last level, as a click would.
    bool SelectPagePath(const std::string& pagePath);
    const std::vector<TBaseConfigPageForm*>& Pages() const { return m_pages; }
    const TConfigPlaylistRecord& PlaylistRecord(int index) const { return m_playlists[index]; }

    // Page indexes of the built-in pages.
    static constexpr int kWelcomePage = 0;
    static constexpr int kPlaylistsPage = 1;
    static constexpr int kPlaylistPage = 2;
    static constexpr int kPlayerPage = 3;
    static constexpr int kUpgradePage = 4;

    QTreeWidget* tvMenu = nullptr;
    QStackedWidget* pcConfig = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnCancel = nullptr;
    // Welcome.
    QPushButton* btnWelcomePlaylists = nullptr;
    QPushButton* btnWelcomeAudioDevices = nullptr;
    // Playlists.
    QSpinBox* udPlaylistCount = nullptr;
    // Playlist.
    QLabel* lblPlaylistCaption = nullptr;
    QSpinBox* udPlayerCount = nullptr;
    QSpinBox* udPlaylistMaxHistoryCount = nullptr;
    QListWidget* clbPlaybackControlOptions = nullptr;
    QListWidget* clbPlaylistGUIOptions = nullptr;
    QListWidget* clbControlBarOptions = nullptr;
    QListWidget* clbPlaylistProgressBarOptions = nullptr;
    std::array<QLineEdit*, 4> edBacktimingPrefix{};
    std::array<QComboBox*, 4> cbPlaylistTimeFormat{};
    // Player.
    QLabel* lblPlayerCaption = nullptr;
    QLineEdit* edPlayerName = nullptr;
    QPushButton* btnPlayerColor = nullptr;
    QSpinBox* udEOFWarning = nullptr;
    QListWidget* clbPlayerControlOptions = nullptr;
    QListWidget* clbPlayerOptions = nullptr;
    QListWidget* clbPlayerButtons = nullptr;
    QListWidget* clbPlayerProgressBarOptions = nullptr;
    QListWidget* clbWaveformOptions = nullptr;
    QListWidget* clbPeakmeterOptions = nullptr;
    QListWidget* clbAutoLoadItemTypes = nullptr;
    QComboBox* cbClickCommand = nullptr;
    QComboBox* cbDisplayMode = nullptr;
    std::array<QComboBox*, 3> cbPlayerTimeFormat{};
    // Upgrade.
    QTreeWidget* lvOldVersions = nullptr;
    QLineEdit* edUpgradeFolder = nullptr;
    QPushButton* btnUpgradeSourceSelect = nullptr;
    QPushButton* btnUpgradeStart = nullptr;

    QTreeWidgetItem* UpgradeNode() const { return m_upgradeNode; }

protected:
    void showEvent(QShowEvent* event) override;
    // A main window: Enter in a field does not press Save, and Esc does not close it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildWelcomePage();
    void BuildPlaylistsPage();
    void BuildPlaylistPage();
    void BuildPlayerPage();
    void BuildUpgradePage();
    void CreateRegisteredPages();
    void AnnounceInitializationErrors();
    void FormShow();

    void BuildPlaylistNodes();
    void BuildPlayerNodes(QTreeWidgetItem* playlistNode, int playlist);
    void BuildAudioDeviceNodes();
    QTreeWidgetItem* PlaylistsNode() const;

    void tvMenuChange(QTreeWidgetItem* node);
    void tsPlaylistShow();
    void tsPlayerShow();
    void tsUpgradeShow();
    void PlaylistControlsChanged();
    void PlayerControlsChanged();
    void udPlaylistCountClick(int value);
    void udPlayerCountClick(int value);
    void btnPlayerColorClick();
    void btnUpgradeSourceSelectClick();
    void btnUpgradeStartClick();

    TConfigPlayerRecord& CurrentPlayer() { return m_playlists[m_playlist].Players[m_player]; }

    std::array<TConfigPlaylistRecord, kConfigMaxPlaylists> m_playlists;
    std::vector<TBaseConfigPageForm*> m_pages; // owned by their sheets in pcConfig
    QTreeWidgetItem* m_upgradeNode = nullptr;
    QTreeWidgetItem* m_shownNode = nullptr; // the node of the page shown
    int32_t m_cartPlayerCount = 0;
    int m_playlist = 0; // the record the playlist page shows
    int m_player = 0;   // the player record the player page shows
    bool m_loading = false;
    bool m_firstShow = true;
    bool m_upgradeListed = false;
    bool m_saved = false;
};

// The main form of the mode "config", on the mode's instance.
QWidget* CreateConfigForm();

} // namespace kestrova
