/*
 * Adds option menus, playlist drops and text commands to the base player form, for one player of a
 * playback control. FormCreate observes the control and builds the submenus; afterwards a CHANGE
 * from the control refreshes the display, and the text of an EXECUTE message goes to
 * ExecuteCommand. Menu entries and commands work on the same option sets of the base form, so
 * PopupMenuPopup reads the sets again whenever the menu opens. The section name set in the
 * constructor is what LoadAppearance later uses for the skin.
 */
#include "window/ordinary_player_form.h"

#include "core/container_items.h"
#include "core/contracts/factory.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "gui/options/option_menus.h"
#include "gui/options/option_sets.h"
#include "gui/qt_text.h"
#include "gui/views/extra_pfl_hook.h"

#include <QMenu>
#include <QRegularExpression>

#include <functional>

namespace kestrova {

TOrdinaryPlayerForm::TOrdinaryPlayerForm(QWidget* owner, const TInstanceRef& instance,
                                         TOrdinaryPlayerControl& player,
                                         const TRef<TPlaybackControl>& control)
    : TBasePlayerForm(owner, instance, player), m_playlistPlayer(player), m_control(control) {
    // Control index 0 and player index 1 give the section "Player0_1".
    SetSection(Format("Player%d_%d", control->GetIndex(), player.GetIndex()));
    SetDefaults(kPlayerOptionsDefault, kPlayerButtonsDefault, kPlayerWaveformOptionsDefault);
}

TOrdinaryPlayerForm::~TOrdinaryPlayerForm() {
    if (MessageQueue())
        MessageQueue()->StopObserving(m_control.get());
}

void TOrdinaryPlayerForm::FormCreate() {
    TBasePlayerForm::FormCreate();
    MessageQueue()->Observe(m_control.get());
    CreateOptionMenus();
    UpdateDisplay();
}

void TOrdinaryPlayerForm::LoadAppearance() { LoadSkin({"Player", "PlaylistPlayer", Section()}); }

void TOrdinaryPlayerForm::UpdateButtonsEnabled() {
    TBasePlayerForm::UpdateButtonsEnabled();
    // Under automation the base class's choice is replaced by an empty set, so the base call has
    // to come first.
    if (m_control->GetAutomation())
        SetEnabledButtons({});
}

bool TOrdinaryPlayerForm::AcceptsProviderDrag(IDragDataProvider& provider) {
    // Rows inside a container of this playlist cannot be played out of it.
    if (provider.GetDragDataLevel(TRef<IInterface>(static_cast<IPlaylist*>(m_control.get()))) > 0)
        return false;
    return TBasePlayerForm::AcceptsProviderDrag(provider);
}

void TOrdinaryPlayerForm::DropItems(const TRef<IPlaylist>& items, Qt::KeyboardModifiers modifiers) {
    if (!items || items->GetCount() == 0)
        return;
    try {
        TRef<IPlaylistItem> item;
        // Shift is tested first and makes a hook container even of a single item. Without it one
        // item is opened as it is, while three dropped rows are wrapped into one container,
        // because the player opens one item at a time.
        if (modifiers & Qt::ShiftModifier)
            item = TRef<IPlaylistItem>(Instance()->GetFactory()->CreateHookContainer(items).get());
        else if (items->GetCount() == 1)
            item = items->GetItem(0);
        else
            item = TRef<IPlaylistItem>(
                CreateContainerItem(Instance(), TRef<IInterface>(items.get()), true).get());
        // A failure to build the container and a failure to open it both end in ShowLoadError, so
        // the drop handler sees no exception.
        Player().Open(item, nullptr);
    } catch (...) {
        ShowLoadError();
    }
}

// --- Menus

void TOrdinaryPlayerForm::CreateOptionMenus() {
    // Each submenu gets the values it offers, a caption function and a callback for the chosen
    // value. The callbacks read the current set when clicked, so changes made since the menu was
    // built are kept. The check marks are set in PopupMenuPopup.
    QMenu* menu = PopupMenu();
    menu->addSeparator();
    m_controlOptionsMenu = AddOptionMenu<TPlayerControlOption>(
        menu, _("Player control options"), AllEnumValues<TPlayerControlOption>(),
        [](TPlayerControlOption value) { return EnumCaption(value); },
        [this](TPlayerControlOption value) {
            Player().SetOptions(ToggledMember(Player().GetOptions(), value));
            UpdateDisplay();
            update();
        });
    m_playerOptionsMenu = AddOptionMenu<TPlayerOption>(
        menu, _("Player options"), AllEnumValues<TPlayerOption>() - TPlayerOptions{poDragging},
        [](TPlayerOption value) { return PlayerOptionCaption(value); },
        [this](TPlayerOption value) {
            SetPlayerOptions(ToggledMember(PlayerOptions(), value));
            UpdateDisplay();
            FireLayoutChange();
        });
    m_progressBarMenu = AddOptionMenu<TProgressBarOption>(
        menu, _("Progress bar options"),
        TProgressBarOptions{pboEnabled, pboRamp, pboSplit, pboNearestRamp},
        [](TProgressBarOption value) { return ProgressBarOptionCaption(value); },
        [this](TProgressBarOption value) {
            SetProgressBarOptions(ToggledMember(ProgressBarOptions(), value));
        });
    m_waveformMenu = AddOptionMenu<TWaveformOption>(
        menu, _("Waveform options"),
        AllEnumValues<TWaveformOption>() - TWaveformOptions{woCueDataTest, woTitles},
        [](TWaveformOption value) { return WaveformOptionCaption(value); },
        [this](TWaveformOption value) {
            SetWaveformOptions(ToggledMember(WaveformOptions(), value));
        });
    m_peakmeterMenu = AddOptionMenu<TPeakmeterOption>(
        menu, _("Peak meter options"), AllEnumValues<TPeakmeterOption>(),
        [](TPeakmeterOption value) { return PeakmeterOptionCaption(value); },
        [this](TPeakmeterOption value) {
            SetPeakmeterOptions(ToggledMember(PeakmeterOptions(), value));
        });
    m_itemTypesMenu = AddOptionMenu<TPlaylistItemType>(
        menu, _("Item types"), AllEnumValues<TPlaylistItemType>(),
        [](TPlaylistItemType value) { return PlaylistItemTypeCaption(value); },
        [this](TPlaylistItemType value) {
            // This set lives in the playlist player and not in the form, unlike the display
            // options above.
            m_playlistPlayer.SetAutoLoadItemTypes(
                ToggledMember(m_playlistPlayer.GetAutoLoadItemTypes(), value));
        });
}

void TOrdinaryPlayerForm::PopupMenuPopup() {
    TBasePlayerForm::PopupMenuPopup();
    // Without this feature the first four submenus are hidden; peak meter options and item types
    // do not depend on it. The waveform submenu also needs a waveform display.
    const bool runtime = Instance()->GetFeatures().Contains(kfRuntimePlayerOptions);
    m_controlOptionsMenu->menuAction()->setVisible(runtime);
    m_playerOptionsMenu->menuAction()->setVisible(runtime);
    m_progressBarMenu->menuAction()->setVisible(runtime);
    m_waveformMenu->menuAction()->setVisible(runtime && WaveformDisplay());
    // The marks are taken from the live sets because commands can change options while the menu is
    // closed.
    CheckOptionMenu(m_controlOptionsMenu, Player().GetOptions());
    CheckOptionMenu(m_playerOptionsMenu, PlayerOptions());
    CheckOptionMenu(m_progressBarMenu, ProgressBarOptions());
    CheckOptionMenu(m_waveformMenu, WaveformOptions());
    CheckOptionMenu(m_peakmeterMenu, PeakmeterOptions());
    CheckOptionMenu(m_itemTypesMenu, m_playlistPlayer.GetAutoLoadItemTypes());
}

// --- Messages and commands

void TOrdinaryPlayerForm::HandleMessage(const TMessageRef& message) {
    TBasePlayerForm::HandleMessage(message);
    try {
        const std::string type = message->GetMessageType();
        if (type == "CHANGE" && message->GetSender() == m_control->GetObjectID())
            UpdateDisplay();
        else if (type == "EXECUTE" && message->GetDataCount() > 0)
            ExecuteCommand(message->GetData(0).AsString());
    } catch (...) {
        LogHandlerError(message->GetMessageType().c_str());
    }
}

void TOrdinaryPlayerForm::ExecuteCommand(const std::string& command) {
    const std::string id = Player().GetCommandID();
    // These commands are compared as whole strings, with single blanks. For an id of A, "A
    // EXTRAPFL ON" matches and "A  EXTRAPFL ON" does not; the patterns below take any run of
    // whitespace before the option name and the switch word.
    for (const char* word : {"ON", "OFF", "ON/OFF"})
        if (command == id + " EXTRAPFL " + word) {
            ExecuteExtraPFL(word);
            return;
        }
    const QString text = ToQString(command);
    // Escaping makes characters such as a dot in the id stand for themselves, and the caret ties
    // the id to the start of the text.
    const QString prefix = "^" + QRegularExpression::escape(ToQString(id));
    // Group 1 is the option name, group 2 the switch word. For "ON/OFF" the alternative ON fails
    // at the end anchor and OFF would need whitespace before it, so the whole word is captured.
    static const QString kSwitch = QStringLiteral("\\s+(.*)\\s+(ON|OFF|ON/OFF)$");
    QRegularExpressionMatch match =
        QRegularExpression(prefix + " GUIOPTION" + kSwitch).match(text);
    if (match.hasMatch()) {
        TPlayerOption option;
        // An unknown option name drops the command without a change or an error.
        if (!OptionByName(match.captured(1), option))
            return;
        SetPlayerOptions(SwitchedMember(PlayerOptions(), option, match.captured(2)));
        UpdateDisplay();
        FireLayoutChange();
        return;
    }
    match = QRegularExpression(prefix + " PROGRESSBAR" + kSwitch).match(text);
    if (match.hasMatch()) {
        TProgressBarOption option;
        if (!OptionByName(match.captured(1), option))
            return;
        SetProgressBarOptions(SwitchedMember(ProgressBarOptions(), option, match.captured(2)));
        UpdateDisplay();
        FireLayoutChange();
    }
}

void TOrdinaryPlayerForm::ExecuteExtraPFL(const std::string& word) {
    TRef<IPlaylistItem> item = Player().GetItem();
    if (!Instance()->GetFeatures().Contains(kfExtraPFL) || !item)
        return;
    // Closing needs just the item, so it is done before the context is looked up.
    if (word == "OFF") {
        CloseExtraPFL(item);
        return;
    }
    TRef<IPlaylistItemMetadata> context;
    const int32_t index = m_control->IndexOf(IBaseList::TItem(item.get()));
    // The item in the player need not be in the control's list. Then IndexOf gives a negative
    // index and context stays null.
    if (index >= 0)
        context = Supports<IPlaylistItemMetadata>(m_control->GetListItemMetadata(index));
    const bool fromEnd = Player().GetState() == psPlaying;
    // ExecuteCommand passes one of three words and OFF has already returned, so the else branch
    // stands for ON/OFF.
    if (word == "ON")
        ShowExtraPFL(this, Instance(), item, context, fromEnd);
    else
        ToggleExtraPFL(this, Instance(), item, context, fromEnd);
}

} // namespace kestrova
