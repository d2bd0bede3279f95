/*
 * Runs the panel of one pad on top of the general player panel, with m_cartPlayer as the source of
 * what is shown. FormCreate extends the base's context menu, and PopupMenuPopup brings its ticks
 * and enabled entries up to date each time the menu opens. Colour, text and button overrides start
 * from the base's answer or fall back to it. Dropped items reach the player's stack through
 * ReplaceStack, which either takes the new content or tries to put the old one back, while
 * OpenFiles closes the pad and opens one item.
 */
#include "window/cart_player_form.h"

#include "core/container_items.h"
#include "core/contracts/engine.h"
#include "core/contracts/factory.h"
#include "core/file_filters.h"
#include "core/format.h"
#include "core/update_object.h"
#include "gui/dialogs/playlist_dialogs.h"
#include "gui/qt_text.h"
#include "playout/existing_file_item.h"
#include "window/edit_cart_stack_form.h"

#include <QFileDialog>
#include <QMenu>

namespace kestrova {

namespace {

constexpr const char* kCartSkinCategory = "skin";

// Options 1929, buttons 4063 (all but Jump), waveform 8221.
constexpr TPlayerOptions kCartPlayerOptions{poTruncateTime, poFlashEOFWarning, poItemColor,
                                            poCueMode,      poDragging,        poVolumeSlider};

TPlayerButtons CartPlayerButtons() { return AllEnumValues<TPlayerButton>() - TPlayerButtons{btnJump}; }

// A count of 0 or more is taken as given; a negative one asks the engine. Without engine info, or
// with a negative answer from it, the result is 0 and the trigger menus stay empty.
int32_t CartPlayerCountOf(const TInstanceRef& instance, int32_t given) {
    if (given >= 0)
        return given;
    TRef<IEngineInfo> info = instance->GetEngineInfo();
    return info ? std::max<int32_t>(info->GetCartPlayerCount(), 0) : 0;
}

} // namespace

TCartPlayerForm::TCartPlayerForm(QWidget* owner, const TInstanceRef& instance,
                                 ICartPlayerControl& player, int32_t playerCount)
    : TBasePlayerForm(owner, instance, player), m_cartPlayer(player),
      m_playerCount(CartPlayerCountOf(instance, playerCount)) {
    SetSection("Cartwall");
    SetDefaults(kCartPlayerOptions, CartPlayerButtons(), kPlayerWaveformOptionsDefault);
    // The title and artist keep the base's bold style.
    SetFontDefaults(pfcName, {"Arial", 24, 0, 0});
    SetFontDefaults(pfcState, {"Arial Narrow", 16, 0, 0});
    SetFontDefaults(pfcTime, {"Arial", 16, 0, 0});
    SetFontDefaults(pfcTitle, {"Arial", 8, 1, 0});
    SetFontDefaults(pfcArtist, {"Arial", 8, 1, 0});
}

TCartPlayerForm::~TCartPlayerForm() = default;

void TCartPlayerForm::FormCreate() {
    TBasePlayerForm::FormCreate();
    QMenu* menu = PopupMenu();
    menu->addSeparator();
    m_closeAction = menu->addAction(ToQString(_("Close")));
    connect(m_closeAction, &QAction::triggered, this, [this] { Player().Close(); });
    m_editStackAction = menu->addAction(ToQString(_("Edit stack")));
    m_editStackAction->setCheckable(true);
    connect(m_editStackAction, &QAction::triggered, this, [this] { ToggleStackEditor(); });
    m_openFilesAction = menu->addAction(ToQString(_("Open files...")));
    connect(m_openFilesAction, &QAction::triggered, this, [this] { OpenFiles(); });
    // Must exist before the AddTriggerMenu calls below, which hang their submenus into it.
    m_triggersMenu = menu->addMenu(ToQString(_("Triggers")));
    m_triggersMenu->menuAction()->setCheckable(true);
    // The entries are numbered from 1 while the player counts from 0: "START 1" switches start
    // trigger 0. AddTriggerMenu leaves the submenu without a title, so the title is set
    // afterwards.
    m_startTriggerMenu = AddTriggerMenu("START %d", &ICartPlayerControl::GetStartTrigger,
                                        &ICartPlayerControl::SetStartTrigger);
    m_startTriggerMenu->setTitle(ToQString(_("Start")));
    m_stopTriggerMenu = AddTriggerMenu("STOP %d", &ICartPlayerControl::GetStopTrigger,
                                       &ICartPlayerControl::SetStopTrigger);
    m_stopTriggerMenu->setTitle(ToQString(_("Stop")));
    m_fadeTriggerMenu = AddTriggerMenu("FADE %d", &ICartPlayerControl::GetFadeTrigger,
                                       &ICartPlayerControl::SetFadeTrigger);
    m_fadeTriggerMenu->setTitle(ToQString(_("Fade")));
    UpdateDisplay();
}

void TCartPlayerForm::LoadAppearance() {
    // Runs from the general section to the pad's own; a pad whose GetIndex is 3 ends the list with
    // "Cartwall_3".
    const TStringArray sections{"Player", "Cartwall",
                                Format("Cartwall_%d", m_cartPlayer.GetIndex())};
    LoadSkin(sections);
    m_pflModeColor = Instance()->GetConfig()->ReadColorEx(kCartSkinCategory, sections,
                                                          "PFLModeColor", kDefaultPFLModeColor);
}

// --- What the panel shows

TColor TCartPlayerForm::GetStateColor() {
    // Held over the state and both PFL reads, and over the base's choice as well, so that the
    // colour is decided within one bracket.
    TReadBracket<IPlayerControl> lock(&m_cartPlayer);
    const TPlayerState state = m_cartPlayer.GetState();
    // Only a loaded or paused pad that is not in PFL itself takes the mode's colour; otherwise the
    // base decides.
    if ((state == psLoaded || state == psPaused) && !m_cartPlayer.GetPFL() &&
        m_cartPlayer.GetPFLMode())
        return m_pflModeColor;
    return TBasePlayerForm::GetStateColor();
}

std::string TCartPlayerForm::GetStateText() {
    TReadBracket<IPlayerControl> lock(&m_cartPlayer);
    std::string text = TBasePlayerForm::GetStateText();
    // Triggers are mentioned only while the pad is loaded. The loop stops at the first one found,
    // since the text does not say which it is.
    if (m_cartPlayer.GetState() == psLoaded) {
        bool triggered = false;
        for (int32_t i = 0; i < m_playerCount && !triggered; ++i)
            triggered = m_cartPlayer.GetStartTrigger(i) || m_cartPlayer.GetStopTrigger(i) ||
                        m_cartPlayer.GetFadeTrigger(i);
        if (triggered)
            text = text.empty() ? "TRIGGER" : text + " TRIGGER";
    }
    const int32_t count = m_cartPlayer.GetStack()->GetCount();
    // The position is counted from 1: stack index 1 of 3 items with the text "TRIGGER" gives
    // "[2/3] TRIGGER". A stack of one item shows no position.
    if (count > 1)
        text = Format("[%d/%d] %s", m_cartPlayer.GetStackIndex() + 1, count, text);
    return text;
}

void TCartPlayerForm::UpdateButtonsEnabled() {
    TBasePlayerForm::UpdateButtonsEnabled();
    const TPlayerState state = m_cartPlayer.GetState();
    // Adds to what the base enabled and takes nothing away. Empty, playing and fading pads keep
    // the base's buttons, and so does a stack with fewer than two items.
    if (state != psEmpty && state != psPlaying && state != psFading &&
        m_cartPlayer.GetStack()->GetCount() > 1)
        SetEnabledButtons(EnabledButtons() | TPlayerButtons{btnPrevious, btnNext});
}

// --- Drops

void TCartPlayerForm::DropItems(const TRef<IPlaylist>& items, Qt::KeyboardModifiers modifiers) {
    // A null or empty drop leaves the stack as it is instead of clearing it.
    if (!items || items->GetCount() == 0)
        return;
    try {
        TRef<IBaseList> content;
        // With Shift or Ctrl the dropped items become one container, so the stack ends up with a
        // single entry: a hook container for Shift, a container item for Ctrl. Shift wins when
        // both are held.
        if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) {
            TRef<IPlaylistItem> item;
            if (modifiers & Qt::ShiftModifier)
                item = TRef<IPlaylistItem>(
                    Instance()->GetFactory()->CreateHookContainer(items).get());
            else
                item = TRef<IPlaylistItem>(
                    CreateContainerItem(Instance(), TRef<IInterface>(items.get()), true).get());
            // The container is wrapped in a list, so ReplaceStack takes both kinds of drop the
            // same way.
            content = items->CreateEmpty();
            content->Add(IBaseList::TItem(item.get()));
        } else {
            content = items;
        }
        ReplaceStack(content);
    } catch (...) {
        ShowLoadError();
    }
}

// The stack refuses an item it cannot play only once it got there: a refused replacement puts
// the former stack back, inside one bracket, so the pad keeps what it had.
void TCartPlayerForm::ReplaceStack(const TRef<IBaseList>& content) {
    TRef<IPlaylist> stack = m_cartPlayer.GetStack();
    TUpdateBracket bracket(stack.get());
    // Both lists are filled before the stack is touched: the former content has to be kept before
    // Assign replaces it, and an error while copying the new content leaves the stack unchanged.
    TRef<IBaseList> previous = stack->CreateEmpty();
    previous->Append(TRef<IBaseList>(stack.get()), true);
    TRef<IBaseList> copy = stack->CreateEmpty();
    copy->Append(content, true);
    try {
        stack->Assign(copy);
    } catch (...) {
        try {
            stack->Assign(previous);
        } catch (...) {
            LogHandlerError("restoring the stack");
        }
        // The inner handler has ended here, so this passes on the error of the first Assign, even
        // when restoring failed too and was logged.
        throw;
    }
}

// --- Menu

QMenu* TCartPlayerForm::AddTriggerMenu(const char* format,
                                       bool (ICartPlayerControl::*get)(int32_t),
                                       void (ICartPlayerControl::*set)(int32_t, bool)) {
    // The member pointers let one method serve all three kinds of trigger. An entry's position in
    // the menu is the trigger's index, which CheckTriggerMenu relies on, so no separators or other
    // entries may be put between them.
    QMenu* menu = m_triggersMenu->addMenu(QString());
    menu->menuAction()->setCheckable(true);
    for (int32_t i = 0; i < m_playerCount; ++i) {
        QAction* action = menu->addAction(ToQString(Format(format, i + 1)));
        action->setCheckable(true);
        // The new value comes from the player, not from the tick, so a tick that went stale while
        // the menu was open cannot set the wrong state. get and set are captured by value because
        // they must outlive this call.
        connect(action, &QAction::triggered, this, [this, i, get, set] {
            try {
                (m_cartPlayer.*set)(i, !(m_cartPlayer.*get)(i));
                UpdateDisplay();
            } catch (...) {
                LogHandlerError("trigger");
            }
        });
    }
    return menu;
}

// Copies the player's triggers into the ticks, marks the submenu itself when one is set, and
// returns that. setChecked does not emit triggered, so this switches no trigger.
bool TCartPlayerForm::CheckTriggerMenu(QMenu* menu, bool (ICartPlayerControl::*get)(int32_t)) {
    bool any = false;
    const QList<QAction*> actions = menu->actions();
    for (int32_t i = 0; i < static_cast<int32_t>(actions.size()); ++i) {
        const bool checked = (m_cartPlayer.*get)(i);
        actions[i]->setChecked(checked);
        any = any || checked;
    }
    menu->menuAction()->setChecked(any);
    return any;
}

void TCartPlayerForm::PopupMenuPopup() {
    TBasePlayerForm::PopupMenuPopup();
    const TPlayerState state = m_cartPlayer.GetState();
    // Loaded, playing and fading pads are among those that cannot open a file, because OpenFiles
    // closes the pad first.
    m_openFilesAction->setEnabled(state == psEmpty || state == psEOF || state == psError ||
                                  state == psPaused);
    m_editStackAction->setChecked(m_stackEditor && m_stackEditor->isVisible());
    bool any = CheckTriggerMenu(m_startTriggerMenu, &ICartPlayerControl::GetStartTrigger);
    // The call stands before "|| any" on purpose: the other way round, a set start trigger would
    // skip it and leave this submenu's ticks stale.
    any = CheckTriggerMenu(m_stopTriggerMenu, &ICartPlayerControl::GetStopTrigger) || any;
    any = CheckTriggerMenu(m_fadeTriggerMenu, &ICartPlayerControl::GetFadeTrigger) || any;
    m_triggersMenu->menuAction()->setChecked(any);
}

void TCartPlayerForm::ToggleStackEditor() {
    // Made on first use and then kept; later calls only show or hide the same editor.
    if (!m_stackEditor)
        m_stackEditor = new TEditCartStackForm(this, m_cartPlayer, Instance());
    m_stackEditor->setVisible(!m_stackEditor->isVisible());
    m_editStackAction->setChecked(m_stackEditor->isVisible());
}

void TCartPlayerForm::StackEditorHidden() {
    // The action is null until FormCreate has made it.
    if (m_editStackAction)
        m_editStackAction->setChecked(false);
}

void TCartPlayerForm::OpenFiles() {
    QFileDialog dialog(this, ToQString(_("Open files")));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Allows one file only, so the front of the selection is the whole answer.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(QtNameFilters(GetAudioFileFilter(Instance())));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string file = FromQString(dialog.selectedFiles().front());
    try {
        Player().Close();
        // Close may leave the pad occupied; then nothing is opened over what it still holds.
        if (Player().GetState() != psEmpty)
            return;
        Player().Open(CreateItemOfExistingFile(*Instance()->GetFactory(), file), nullptr);
    } catch (...) {
        ShowLoadError();
    }
}

} // namespace kestrova
