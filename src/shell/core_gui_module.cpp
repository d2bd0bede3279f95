/*
 * Describes the core GUI module to the rest of the program: which classes it offers in which
 * category, which audio outputs it needs and which command words it understands. Registrations
 * hands out the class table, where classes appear by name as text. Initialize lets the base class
 * do its part and then adds two PFL playback nodes to the device configuration. GetCommandList
 * puts its words together from the engine's playlist and player counts and from the option enums,
 * so its result depends on the state of the instance at the time of the call.
 */
#include "shell/core_gui_module.h"

#include "core/contracts/audio_device.h"
#include "core/contracts/audio_device_config.h"
#include "core/contracts/class_categories.h"
#include "core/contracts/engine.h"
#include "core/contracts/main_window_class.h"
#include "core/enum_table.h"
#include "core/format.h"
#include "core/strings_adapter.h"
#include "core/translate.h"
#include "gui/config/base_config_form.h"
#include "gui/config/base_config_page_form.h"
#include "gui/options/option_sets.h"
#include "gui/options/option_values.h"
#include "gui/toolwindows/tool_window_wrapper.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TCoreGUIModule)

namespace {

// For forms, pages and tool windows the ID of the adapter or wrapper interface doubles as the
// category in the table below. The other categories there have constants of their own.
constexpr TGUID kCoreGuiConfigForm = IConfigFormAdapter::IID;
constexpr TGUID kCoreGuiConfigPage = IConfigPageAdapter::IID;
constexpr TGUID kCoreGuiToolWindow = IToolWindowWrapper::IID;

// A row pairs a category with a class name, and std::to_array works out the size, so adding a row
// needs no count adjusted. A class may stand in several categories: TDatabasesConfigPageForm is
// listed as a configuration page and again as a control panel page. The order of rows matters for
// the browser kinds, where the three TDummyObject rows divide the entries into groups of three,
// three, three and one; a new browser belongs inside the group it should appear with. The compiler
// does not check the names, so renaming a class means changing its rows here too.
constexpr auto kCoreGuiRegistrations = std::to_array<TClassRegistration>({
    // Configuration forms of the standard actions and of the cue data items.
    {kCoreGuiConfigForm, "TBaseActionConfigForm"},
    {kCoreGuiConfigForm, "TActionListActionConfigForm"},
    {kCoreGuiConfigForm, "TBaseFileActionConfigForm"},
    {kCoreGuiConfigForm, "TBaseStringActionConfigForm"},
    {kCoreGuiConfigForm, "TComPortActionConfigForm"},
    {kCoreGuiConfigForm, "TURLActionConfigForm"},
    {kCoreGuiConfigForm, "TStreamActionConfigForm"},
    {kCoreGuiConfigForm, "TDatabaseActionConfigForm"},
    {kCoreGuiConfigForm, "TDatabasePlaylistActionConfigForm"},
    {kCoreGuiConfigForm, "TExecuteCommandActionConfigForm"},
    {kCoreGuiConfigForm, "TBaseCueDataItemConfigForm"},
    {kCoreGuiConfigForm, "TTrackCueDataItemConfigForm"},
    {kNotificationScriptPluginCategory, "TCoreGUINotificationScriptPlugin"},
    {kMainWindowClassCategory, "TConfigMainWindowClass"},
    {kMainWindowClassCategory, "TTagMainWindowClass"},
    // Tool window kinds.
    {kCoreGuiToolWindow, "TTimeToolWindowForm"},
    {kCoreGuiToolWindow, "TLEDClockToolWindowForm"},
    {kCoreGuiToolWindow, "THourCountdownToolWindowForm"},
    {kCoreGuiToolWindow, "TEventCountdownToolWindowForm"},
    {kCoreGuiToolWindow, "TPlayerCountdownToolWindowForm"},
    {kCoreGuiToolWindow, "TCommentViewerToolWindowForm"},
    {kCoreGuiToolWindow, "TOnAirStatusToolWindowForm"},
    {kCoreGuiToolWindow, "TOnAirSwitchToolWindowForm"},
    {kCoreGuiToolWindow, "TButtonToolWindowForm"},
    {kCoreGuiToolWindow, "TALButtonToolWindowForm"},
    {kCoreGuiToolWindow, "TStaticTextToolWindowForm"},
    {kCoreGuiToolWindow, "TImageToolWindowForm"},
    {kCoreGuiToolWindow, "TPFLToolWindowForm"},
    // Their configuration forms.
    {kCoreGuiConfigForm, "TBaseTimeToolWindowConfigForm"},
    {kCoreGuiConfigForm, "TBaseTextToolWindowConfigForm"},
    {kCoreGuiConfigForm, "TCommentViewerToolWindowConfigForm"},
    {kCoreGuiConfigForm, "TImageToolWindowConfigForm"},
    {kCoreGuiConfigForm, "TLEDClockToolWindowConfigForm"},
    {kCoreGuiConfigForm, "TOnAirStatusToolWindowConfigForm"},
    {kCoreGuiConfigForm, "TPlayerCountdownToolWindowConfigForm"},
    {kCoreGuiConfigForm, "TStaticTextToolWindowConfigForm"},
    {kCoreGuiConfigForm, "TButtonToolWindowConfigForm"},
    {kCoreGuiConfigForm, "TALButtonToolWindowConfigForm"},
    // Browser kinds; the dummies separate their groups in the menus built from the category.
    {kBrowserFormCategory, "TDirectoryBrowserForm"},
    {kBrowserFormCategory, "TDirectoryTreeBrowserForm"},
    {kBrowserFormCategory, "TPlaylistFileBrowserForm"},
    {kBrowserFormCategory, "TDummyObject"},
    {kBrowserFormCategory, "TDatabaseBrowserForm"},
    {kBrowserFormCategory, "TDatabaseSearchBrowserForm"},
    {kBrowserFormCategory, "TDatabasePlaylistBrowserForm"},
    {kBrowserFormCategory, "TDummyObject"},
    {kBrowserFormCategory, "TClockBrowserForm"},
    {kBrowserFormCategory, "TLEDClockBrowserForm"},
    {kBrowserFormCategory, "TCommentViewerBrowserForm"},
    {kBrowserFormCategory, "TDummyObject"},
    {kBrowserFormCategory, "TRecycleBinBrowserForm"},
    {kRecycleBinBrowserCategory, "TRecycleBinBrowserForm"},
    {kDirectoryBrowserFormCategory, "TDirectoryBrowserForm"},
    {kDirectoryTreeBrowserFormCategory, "TDirectoryTreeBrowserForm"},
    // Pages of the configuration program.
    {kCoreGuiConfigPage, "TAudioDevicesConfigPageForm"},
    {kCoreGuiConfigPage, "TDatabasesConfigPageForm"},
    {kCoreGuiConfigPage, "TRemotesConfigPageForm"},
    {kCoreGuiConfigPage, "TLogInterfacesConfigPageForm"},
    {kCoreGuiConfigPage, "TStandardActionsConfigPageForm"},
    {kCoreGuiConfigPage, "TSerialPortsConfigPageForm"},
    {kCoreGuiConfigPage, "TPasswordsConfigPageForm"},
    {kCoreGuiConfigPage, "TGlobalProgressBarConfigPageForm"},
    {kCoreGuiConfigPage, "TSystemLogConfigPageForm"},
    {kCoreGuiConfigPage, "TDataFoldersConfigPageForm"},
    {kCoreGuiConfigPage, "TFileImportConfigPageForm"},
    {kCoreGuiConfigPage, "TFileManagementConfigPageForm"},
    {kCoreGuiConfigPage, "TSettingsConfigPageForm"},
    {kCoreGuiConfigPage, "TFileExtensionsConfigPageForm"},
    {kCoreGuiConfigPage, "TCartwallGeneralConfigPageForm"},
    {kCoreGuiConfigPage, "TCartwallOptionsConfigPageForm"},
    {kCoreGuiConfigPage, "TCartwallWindowConfigPageForm"},
    {kCoreGuiConfigPage, "TCartwallFavoritesConfigPageForm"},
    {kCoreGuiConfigPage, "TGUIConfigPageForm"},
    {kCoreGuiConfigPage, "TBrowserConfigPageForm"},
    {kCoreGuiConfigPage, "TOptionsConfigPageForm"},
    {kCoreGuiConfigPage, "TFeaturesConfigPageForm"},
    {kCoreGuiConfigPage, "TModulesConfigPageForm"},
    {kCoreGuiConfigPage, "TAttributesConfigPageForm"},
    {kCoreGuiConfigPage, "TRepositoryConfigPageForm"},
    {kCoreGuiConfigPage, "TScreenObjectsConfigPageForm"},
    {kCoreGuiConfigPage, "TCueEditorConfigPageForm"},
    {kCoreGuiConfigPage, "TDefaultDirectoriesConfigPageForm"},
    // The pages the control panel lists.
    {kControlPanelPageCategory, "TAudioDevicesConfigPageForm"},
    {kControlPanelPageCategory, "TDatabasesConfigPageForm"},
    {kControlPanelPageCategory, "TRemotesConfigPageForm"},
    {kControlPanelPageCategory, "TLogInterfacesConfigPageForm"},
    {kControlPanelPageCategory, "TDataFoldersConfigPageForm"},
    {kControlPanelPageCategory, "TFileImportConfigPageForm"},
    {kControlPanelPageCategory, "TFileManagementConfigPageForm"},
    {kControlPanelPageCategory, "TSettingsConfigPageForm"},
    {kControlPanelPageCategory, "TFileExtensionsConfigPageForm"},
    {kControlPanelPageCategory, "TOptionsConfigPageForm"},
    {kControlPanelPageCategory, "TModulesConfigPageForm"},
    // Pages of the item properties dialog, and the text cue editor.
    {kEditPlaylistItemPageCategory, "TGeneralEditPlaylistItemPageForm"},
    {kEditPlaylistItemPageCategory, "TPlaybackEditPlaylistItemPageForm"},
    {kEditPlaylistItemPageCategory, "TCueEditorEditPlaylistItemPageForm"},
    {kEditPlaylistItemPageCategory, "TContainerEditPlaylistItemPageForm"},
    {kCueEditorFormCategory, "TTextCueEditorForm"},
});

// The progress bar switches a playlist and a player offer: enabled, ramp, split, nearest ramp.
constexpr std::array<TProgressBarOption, 4> kCoreGuiProgressBarSwitches = {pboEnabled, pboRamp,
                                                                           pboSplit, pboNearestRamp};

// GetCommandList turns the values 0 to 9 into words, so this count must stay within the values
// TreeNavigationCommandToStr can name.
constexpr int kCoreGuiBrowserWordCount = 10;

// Adds three words for one switch: the prefix "PLAYER 1-2 " with the name "EXTRAPFL" gives "PLAYER
// 1-2 EXTRAPFL ON", the same with OFF, and the same with ON/OFF. Nothing is put between prefix and
// name, so the prefix has to end with a space.
void AddCoreGuiSwitches(IStrings& list, const std::string& prefix, const std::string& name) {
    for (const char* state : {" ON", " OFF", " ON/OFF"})
        list.Add(prefix + name + state);
}

} // namespace

// The span refers to the table without copying it, which works because the table has static
// storage.
std::span<const TClassRegistration> TCoreGUIModule::Registrations() {
    return kCoreGuiRegistrations;
}

std::string TCoreGUIModule::GetDescription() {
    return _("Kestrova Core GUI Module");
}

void TCoreGUIModule::Initialize() {
    // The base class is initialized before the module adds anything of its own.
    TClassTableModule::Initialize();
    TRef<IAudioDeviceConfig> config = Instance()->GetDeviceConfig();
    // The audio nodes are optional: without a device configuration the module still counts as
    // initialized and just leaves them out.
    if (!config)
        return;
    // The translated group name and the backslash go in front of both display names, as in
    // "PFL\Cue Editor". The identifiers "CueEditor" and "PFLScreenObject" stay untranslated, so
    // they are the same in every language.
    const std::string pfl = _("PFL") + "\\";
    config->AddNode(adtPlayback, "CueEditor", "PFL", pfl + _("Cue Editor"), IPlaybackDevice::IID,
                    true);
    config->AddNode(adtPlayback, "PFLScreenObject", "PFL", pfl + _("PFL Player Screen Object"),
                    IPlaybackDevice::IID, true);
}

// Builds a new list at each call. A playlist's own switches come first, then the words of its
// players, and the browser words close the list. With P playlist options and Q player options, a
// playlist brings 3 * (P + 4) words, and each of its players adds 16 + 3 * Q: one for LOAD, three
// for EXTRAPFL, twelve for the progress bar and three per option.
TRef<IStrings> TCoreGUIModule::GetCommandList() {
    TRef<IStrings> list = TStringsAdapter::Create();
    TRef<IEngineInfo> info = Instance()->GetEngineInfo();
    // Without engine information the count is 0. The loop is then skipped, so info is not used
    // while null, and the list holds just the browser words.
    const int32_t playlists = info ? info->GetPlaybackControlCount() : 0;
    for (int32_t p = 1; p <= playlists; ++p) {
        const std::string playlist = Format("PLAYLIST %d ", p);
        // Casting the counter to the enum relies on its values running from 0 without gaps. A
        // value that EnumCount includes gets its words here without further changes.
        for (size_t i = 0; i < EnumCount<TPlaylistGUIOption>(); ++i)
            AddCoreGuiSwitches(*list, playlist + "GUIOPTION ",
                               PlaylistGUIOptionToStr(static_cast<TPlaylistGUIOption>(i)));
        // Playlists and players share the same four switches; a progress bar option that is not in
        // that array gets no command word.
        for (TProgressBarOption option : kCoreGuiProgressBarSwitches)
            AddCoreGuiSwitches(*list, playlist + "PROGRESSBAR ", ProgressBarOptionToStr(option));
        // Command words count playlists from 1, but the engine counts from 0: for "PLAYLIST 1" the
        // players of index 0 are asked for.
        const int32_t players = info->GetPlayerCount(p - 1);
        for (int32_t j = 1; j <= players; ++j) {
            // Playlist number first, then the player within it: the second player of playlist 1
            // gets "PLAYER 1-2 LOAD".
            const std::string player = Format("PLAYER %d-%d ", p, j);
            list->Add(player + "LOAD");
            AddCoreGuiSwitches(*list, player, "EXTRAPFL");
            for (size_t i = 0; i < EnumCount<TPlayerOption>(); ++i)
                AddCoreGuiSwitches(*list, player + "GUIOPTION ",
                                   PlayerOptionToStr(static_cast<TPlayerOption>(i)));
            for (TProgressBarOption option : kCoreGuiProgressBarSwitches)
                AddCoreGuiSwitches(*list, player + "PROGRESSBAR ", ProgressBarOptionToStr(option));
        }
    }
    // These words carry no playlist or player number, so they stand outside the loops and are
    // added once.
    for (int command = 0; command < kCoreGuiBrowserWordCount; ++command)
        list->Add("BROWSER " + TreeNavigationCommandToStr(static_cast<uint8_t>(command)));
    return list;
}

} // namespace kestrova
