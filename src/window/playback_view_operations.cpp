// The playlist view's operations: its context menu and the rules that show and enable the
// entries, the remote commands addressed to its playlist, copy, cut and paste, pre-listening of
// the selection or the whole playlist, keys and clicks, and the screen-reader objects and events.

#include "window/playback_tree_view.h"

#include "core/container_items.h"
#include "core/contracts/engine.h"
#include "core/contracts/factory.h"
#include "core/contracts/mixdown_module.h"
#include "core/contracts/module.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/contracts/playlist_item_metadata.h"
#include "core/enum_names.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/module_lookup.h"
#include "core/translate.h"
#include "editors/edit_event_list_form.h"
#include "editors/edit_playlist_item_form.h"
#include "editors/mass_edit_item_form.h"
#include "gui/base_instance_form.h"
#include "gui/clipboard.h"
#include "gui/dialogs/playlist_clipboard.h"
#include "gui/dialogs/playlist_dialogs.h"
#include "gui/gui_exception.h"
#include "gui/message_dialog.h"
#include "gui/options/option_menus.h"
#include "gui/qt_text.h"
#include "playout/existing_file_item.h"
#include "window/playback_tree_view_accessible.h"

#include <QAction>
#include <QActionGroup>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <cerrno>
#include <set>

namespace kestrova {
namespace {

// Every action of menu and of its sub-menus, depth first, with whether the way to it is shown.
void PlaybackMenuWalk(QMenu* menu, bool shown,
                      const std::function<void(QAction*, bool)>& visit) {
    // A sub-menu's own entry is not handed to visit, only what lies inside it. Separators are
    // visited like other entries, so a visitor must cope with actions that have neither text nor
    // shortcut.
    for (QAction* action : menu->actions()) {
        // The state is handed down: once a sub-menu's entry is hidden, everything below it counts
        // as not shown, even if an inner action is itself visible and enabled. keyPressEvent
        // relies on this to hold back the keys of a hidden option menu.
        const bool actionShown = shown && action->isVisible() && action->isEnabled();
        if (QMenu* sub = action->menu())
            PlaybackMenuWalk(sub, actionShown, visit);
        else
            visit(action, actionShown);
    }
}

// The function's static object is made on first use and shared by all playlist views, so one
// listener hears the events of every view. The reference returned is writable:
// SetAccessibleEventListener assigns through it.
TPlaybackTreeView::TAccessibleEventListener& PlaybackAccessibleListener() {
    static TPlaybackTreeView::TAccessibleEventListener listener;
    return listener;
}

// The handlers for selection, focus and row changes ask this first, so that without a listener or
// bridge they neither walk rows nor create row objects.
bool PlaybackAccessibleEventsWanted() {
    return PlaybackAccessibleListener() || QAccessible::isActive();
}

// Gives null when the row has no metadata or it lacks this interface. PopupMenuPopup therefore
// tests the result before reading the state.
TRef<IPlaylistItemMetadata> PlaybackRowMetadata(const TListNode& node) {
    return Supports<IPlaylistItemMetadata>(node.metadata);
}

} // namespace

// --- Menu

void TPlaybackTreeView::BuildPopupMenu() {
    // The order of the calls below is the order of the entries on screen. The menu is built here
    // once; which entries are visible, enabled or checked is decided anew in PopupMenuPopup.
    QMenu* menu = PopupMenu();
    // The clipboard entries and "Delete" of the base views take their places in this order.
    for (QAction* action : menu->actions())
        menu->removeAction(action);
    // Creates one entry, translates its caption and connects it through RunGuarded, so an
    // exception from the operation is logged and shown instead of passing through Qt's signal. The
    // connection has the view as its context object and ends with it.
    auto entry = [this](QMenu* into, const char* caption, const QKeySequence& key,
                        const std::function<void()>& run) {
        QAction* action = into->addAction(ToQString(_(caption)));
        if (!key.isEmpty()) {
            action->setShortcut(key);
            // The view answers the keys itself, after updating the entries (keyPressEvent).
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        // The triggered handler outlives this call, so it keeps its own copy of the caption. The
        // untranslated text is used, which keeps log entries the same in every interface language.
        const std::string where = caption;
        connect(action, &QAction::triggered, this, [this, run, where] {
            RunGuarded(where.c_str(), run);
        });
        return action;
    };
    // The shortcut only takes effect through keyPressEvent, which looks for it in the menu.
    // SelectionPFL tests the feature again itself, since the entry's visibility is not the only
    // guard.
    m_menu.PFL = entry(menu, "PFL", QKeySequence(Qt::CTRL | Qt::Key_P), [this] { SelectionPFL(); });
    menu->addSeparator();
    // The two-item variants pass on an empty playlist when there is no neighbour, and
    // CallMixEditor then returns without doing anything.
    m_menu.MixEditorPrevious = entry(menu, "Mix Editor (this and previous)", {}, [this] {
        CallMixEditor(GetSelectionWithPrevious());
    });
    m_menu.MixEditorSelection = entry(menu, "Mix Editor (selection)", {},
                                      [this] { CallMixEditor(GetSelectedItems()); });
    m_menu.MixEditorNext = entry(menu, "Mix Editor (this and next)", {},
                                 [this] { CallMixEditor(GetSelectionWithNext()); });
    menu->addSeparator();
    m_menu.MixdownSelection =
        entry(menu, "Mixdown selection", {}, [this] { Mixdown(GetSelectedItems()); });
    m_menu.CreateContainer =
        entry(menu, "Create Container", {}, [this] { CreateContainerFromSelection(false); });
    m_menu.CreateHookContainer =
        entry(menu, "Create Hook Container", {}, [this] { CreateContainerFromSelection(true); });
    menu->addSeparator();
    // These entries work on the whole playlist or on files, not on the selection. Insert is the
    // exception in that it takes its place from the focused row.
    m_menu.ThisPlaylist = menu->addMenu(ToQString(_("This Playlist...")));
    m_menu.Load = entry(m_menu.ThisPlaylist, "Load...", {}, [this] { LoadPlaylistFiles(); });
    m_menu.Insert = entry(m_menu.ThisPlaylist, "Insert...", {}, [this] { InsertPlaylistFiles(); });
    m_menu.Append = entry(m_menu.ThisPlaylist, "Append...", {}, [this] { AppendPlaylistFiles(); });
    m_menu.Save = entry(m_menu.ThisPlaylist, "Save...", {}, [this] { SavePlaylistFile(); });
    m_menu.ThisPlaylist->addSeparator();
    m_menu.PlaylistPFL = entry(m_menu.ThisPlaylist, "PFL", {}, [this] { PlaylistPFL(); });
    m_menu.Mixdown = entry(m_menu.ThisPlaylist, "Mixdown...", {}, [this] {
        Mixdown(TRef<IPlaylist>(m_playlist));
    });
    m_menu.CheckErrors =
        entry(m_menu.ThisPlaylist, "Check for errors", {}, [this] { CheckPlaylistForErrors(); });
    menu->addSeparator();
    // The option plcoAllowAutomation is taken out of the list, so it cannot be switched from this
    // menu. It decides in PopupMenuPopup whether the Automation entry is visible.
    m_menu.Options = AddOptionMenu<TPlaybackControlOption>(
        menu, _("Options"),
        AllEnumValues<TPlaybackControlOption>() - TPlaybackControlOptions{plcoAllowAutomation},
        [](TPlaybackControlOption value) { return EnumCaption(value); },
        [this](TPlaybackControlOption value) {
            // The option is flipped in the control's current set, read at the time of the click,
            // so options changed elsewhere since the menu was built are kept. ApplyGUIOptions
            // follows to bring the view in line.
            m_control->SetOptions(ToggledMember(m_control->GetOptions(), value));
            ApplyGUIOptions();
        });
    m_menu.GUIOptions = AddOptionMenu<TPlaylistGUIOption>(
        menu, _("GUI Options"), AllEnumValues<TPlaylistGUIOption>(),
        [](TPlaylistGUIOption value) { return EnumCaption(value); },
        [this](TPlaylistGUIOption value) {
            // SetGUIOptions has to come first, because ApplyGUIOptions takes no argument and works
            // from what the view holds. The remote command for GUI options uses the same pair in
            // the same order.
            SetGUIOptions(ToggledMember(m_guiOptions, value));
            ApplyGUIOptions();
        });
    // These keys are bound to entries of a sub-menu. They are found because PlaybackMenuWalk
    // descends into sub-menus, and they do nothing while the sub-menu is hidden.
    OptionMenuEntry(m_menu.GUIOptions, plgoExtended)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
    OptionMenuEntry(m_menu.GUIOptions, plgoBacktiming)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B));
    OptionMenuEntry(m_menu.GUIOptions, plgoExpandComments)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C));
    m_menu.ProgressBar = AddOptionMenu<TProgressBarOption>(
        menu, _("Progress Bar"), AllEnumValues<TProgressBarOption>(),
        [](TProgressBarOption value) { return EnumCaption(value); },
        [this](TProgressBarOption value) {
            SetProgressBarOptions(ToggledMember(m_progressBarOptions, value));
        });
    OptionMenuEntry(m_menu.ProgressBar, pboEnabled)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_P));
    // As for the entries made above, the shortcut is limited to the widget, so that keyPressEvent
    // can handle the key after refreshing the menu. Entries without a key are set too, which has
    // no effect on them.
    for (QMenu* options : {m_menu.GUIOptions, m_menu.ProgressBar})
        for (QAction* action : options->actions())
            action->setShortcutContext(Qt::WidgetShortcut);
    menu->addSeparator();
    // Qt flips a checkable action before it emits triggered, so isChecked already gives the state
    // the operator wants. The lambda reads the member at click time, when it has long been
    // assigned.
    m_menu.Automation = entry(menu, "Automation", {}, [this] {
        m_control->SetAutomation(m_menu.Automation->isChecked());
    });
    m_menu.Automation->setCheckable(true);
    menu->addSeparator();
    // Copy, Cut, Paste and Delete were taken out of the menu at the start and are added again here
    // as the same action objects, so their connections remain in force.
    menu->addAction(CopyAction());
    menu->addAction(CutAction());
    menu->addAction(PasteAction());
    menu->addSeparator();
    menu->addAction(DeleteAction());
    m_menu.MarkAsPlayed = entry(menu, "Mark as Played", {}, [this] { MarkSelectionAsPlayed(); });
    m_menu.SkipToHere = entry(menu, "Skip to here", {}, [this] { SkipToSelection(); });
    m_menu.Recycle = entry(menu, "Recycle", {}, [this] { RecycleSelection(); });
    menu->addSeparator();
    // The entry changes the first selected item row. PopupMenuPopup offers this menu only while
    // exactly one row is selected, so the first row is then also the only one.
    m_menu.ItemOptions = AddOptionMenu<TPlaylistItemOption>(
        menu, _("Item Options"), AllEnumValues<TPlaylistItemOption>(),
        [](TPlaylistItemOption value) { return EnumCaption(value); },
        [this](TPlaylistItemOption value) {
            // The selection is read again at the click. It may have become empty since the menu
            // opened, and front() on an empty vector would be undefined.
            const std::vector<TListNode*> rows = SelectedItemRows();
            if (rows.empty())
                return;
            const TRef<IPlaylistItem> item = Supports<IPlaylistItem>(rows.front()->item);
            item->SetOptions(ToggledMember(item->GetOptions(), value));
        });
    m_menu.Timing = menu->addMenu(ToQString(_("Timing")));
    // An action group is exclusive by default, so choosing one timing unchecks the previous one.
    auto* timings = new QActionGroup(m_menu.Timing);
    // The enum is walked by its ordinal, which is also stored as the action's data. PopupMenuPopup
    // compares that number with the item's timing to place the check mark, so both sides must keep
    // using the plain enum value.
    for (size_t i = 0; i < EnumCount<TTiming>(); ++i) {
        const auto timing = static_cast<TTiming>(i);
        QAction* action = m_menu.Timing->addAction(ToQString(EnumCaption(timing)));
        action->setCheckable(true);
        action->setData(static_cast<int>(i));
        timings->addAction(action);
        connect(action, &QAction::triggered, this, [this, timing] {
            RunGuarded("timing", [this, timing] {
                const std::vector<TListNode*> rows = SelectedItemRows();
                if (!rows.empty())
                    Supports<IPlaylistItem>(rows.front()->item)->SetTiming(timing);
            });
        });
    }
    menu->addSeparator();
    // The dialog works on a playlist gathered from the selection when the entry is clicked. exec
    // blocks until the dialog closes, and the unique_ptr then frees the form, also when an
    // exception leaves this block.
    m_menu.MassEdit = entry(menu, "Mass Edit", {}, [this] {
        const TRef<IPlaylist> items = GetSelectedItems();
        std::unique_ptr<TMassEditItemForm> form(
            RunFormCreate(new TMassEditItemForm(this, items, Instance())));
        form->exec();
    });
    m_menu.Properties = entry(menu, "Properties", {}, [this] { ShowFocusedProperties(); });
    menu->setDefaultAction(m_menu.Properties);
    QFont bold = m_menu.Properties->font();
    bold.setBold(true);
    m_menu.Properties->setFont(bold);
}

// Brings each entry in line with the selection, the licensed features and the current options. It
// runs before the menu opens and also for each key press, because keyPressEvent decides by
// visibility whether a shortcut may run. It must therefore change nothing but the menu itself.
void TPlaybackTreeView::PopupMenuPopup() {
    // The base goes first, so that the settings below have the last word on the entries both
    // classes handle.
    TPersistentListTreeView::PopupMenuPopup();
    const TKestrovaFeatures features = Instance()->GetFeatures();
    // Two lists are kept because they can differ: selectedRows also holds region and underrun
    // rows, selectedItems only rows with an item. With one item row and one underrun row selected,
    // selectedCount is 2 while selectedItems has one element.
    const std::vector<TListNode*> selectedRows = SelectedNodes();
    const std::vector<TListNode*> selectedItems = SelectedItemRows();
    const int selectedCount = static_cast<int>(selectedRows.size());
    const TRef<IPlaylistItem> focused = GetFocusedItem();
    const bool playlistEmpty = m_playlist->GetCount() == 0;

    const TPlaybackControlOptions options = m_control->GetOptions();
    m_menu.Automation->setVisible(options.Contains(plcoAllowAutomation));
    m_menu.Automation->setChecked(m_control->GetAutomation());

    DeleteAction()->setVisible(static_cast<bool>(focused));
    DeleteAction()->setEnabled(static_cast<bool>(focused));
    CopyAction()->setVisible(true);
    CopyAction()->setEnabled(static_cast<bool>(focused));
    CutAction()->setEnabled(static_cast<bool>(focused));
    PasteAction()->setEnabled(CanPaste());

    // A mixed selection sets both flags, and both entries are then shown. With three items of
    // which one is in the history, "Mark as Played" appears for the other two and "Recycle" for
    // the one. A row without metadata counts as unplayed.
    bool anyPlayed = false;
    bool anyUnplayed = false;
    for (TListNode* row : selectedItems) {
        const auto metadata = PlaybackRowMetadata(*row);
        (metadata && metadata->GetState() == pisHistory ? anyPlayed : anyUnplayed) = true;
    }
    m_menu.MarkAsPlayed->setVisible(anyUnplayed);
    m_menu.Recycle->setVisible(anyPlayed);

    // Both the module and the feature are required. Mixdown tests them again, as it can be reached
    // without this method having run just before.
    const bool mixdown = HasMixdownModule() && features.Contains(kfMixdown);
    m_menu.Mixdown->setVisible(mixdown && !playlistEmpty);
    m_menu.MixdownSelection->setVisible(mixdown && !selectedItems.empty());

    // Exactly one selected row offers the properties, two or more offer the mass edit, and none
    // offers neither. All rows are counted here, not just item rows.
    m_menu.Properties->setVisible(features.Contains(kfProperties) && selectedCount == 1);
    m_menu.MassEdit->setVisible(features.Contains(kfProperties) && selectedCount > 1);

    // The neighbours are looked up by building the same small playlists the entries would pass on,
    // so an entry is shown exactly when it would have something to edit.
    const bool mixEditor = static_cast<bool>(FindModule(Instance(), IMixEditorModule::IID, false));
    m_menu.MixEditorPrevious->setVisible(mixEditor && GetSelectionWithPrevious()->GetCount() > 0);
    m_menu.MixEditorSelection->setVisible(mixEditor && !selectedItems.empty());
    m_menu.MixEditorNext->setVisible(mixEditor && GetSelectionWithNext()->GetCount() > 0);

    // Set only when a single row is selected and that row holds an item. An item row selected
    // together with a region row leaves it null, which hides the entries that act on one item.
    TRef<IPlaylistItem> single;
    if (selectedCount == 1 && selectedItems.size() == 1)
        single = Supports<IPlaylistItem>(selectedItems.front()->item);
    if (single) {
        const auto metadata = PlaybackRowMetadata(*selectedItems.front());
        const bool played = metadata && metadata->GetState() == pisHistory;
        // An item already in the history keeps its options, so the sub-menu is hidden for it. The
        // Timing menu below depends on the single item alone.
        m_menu.ItemOptions->menuAction()->setVisible(!played);
        CheckOptionMenu(m_menu.ItemOptions, single->GetOptions());
        for (QAction* action : m_menu.Timing->actions())
            action->setChecked(action->data().toInt() == static_cast<int>(single->GetTiming()));
    } else {
        m_menu.ItemOptions->menuAction()->setVisible(false);
    }
    m_menu.Timing->menuAction()->setVisible(static_cast<bool>(single));
    m_menu.SkipToHere->setVisible(static_cast<bool>(single));

    // With several rows selected the entry opens them together, so no single item has to be
    // playable. With one row the focused item decides, and it must exist and be playable. The
    // caption follows the same count.
    const bool extraPFL = features.Contains(kfExtraPFL);
    m_menu.PFL->setVisible(extraPFL && (selectedCount > 1 || (focused && focused->IsPlayable())));
    m_menu.PFL->setText(ToQString(selectedCount > 1 ? _("Selection PFL") : _("PFL")));
    m_menu.PlaylistPFL->setVisible(extraPFL && !playlistEmpty);

    m_menu.CreateContainer->setVisible(!selectedItems.empty());
    m_menu.CreateHookContainer->setVisible(!selectedItems.empty());

    // Hiding a sub-menu here also disables its shortcuts. Without kfRuntimePlaylistOptions,
    // Ctrl+Alt+E is still found by keyPressEvent but its entry is not triggered.
    const bool runtime = features.Contains(kfRuntimePlaylistOptions);
    m_menu.Options->menuAction()->setVisible(runtime);
    m_menu.GUIOptions->menuAction()->setVisible(runtime);
    m_menu.ProgressBar->menuAction()->setVisible(runtime);
    // The check marks are set from the options in force, since these can also change through
    // remote commands and not just through clicks in the menu.
    CheckOptionMenu(m_menu.Options, options);
    CheckOptionMenu(m_menu.GUIOptions, m_guiOptions);
    CheckOptionMenu(m_menu.ProgressBar, m_progressBarOptions);
}

// --- Selection helpers

std::vector<TListNode*> TPlaybackTreeView::SelectedItemRows() {
    // Region and underrun rows are left out, so callers can use the item of each row returned
    // without a test. Item rows inside opened containers are included, which is why callers
    // working on the playlist itself look the item up there first.
    std::vector<TListNode*> rows;
    for (TListNode* node : SelectedNodes())
        if (node->kind == kNodeKindItem && node->item)
            rows.push_back(node);
    return rows;
}

int32_t TPlaybackTreeView::GetLowestSelectedIndex(const TRef<IPlaylist>& list) {
    // Starting from the count makes "nothing found" mean the position after the last item. In a
    // playlist of 10, items at 7 and 4 plus one that is not in it lower the value from 10 to 7 and
    // then to 4. A null list gives 10.
    int32_t lowest = m_playlist->GetCount();
    for (int32_t i = 0; list && i < list->GetCount(); ++i) {
        const int32_t index = m_playlist->IndexOf(IBaseList::TItem(list->GetItem(i).get()));
        if (index >= 0 && index < lowest)
            lowest = index;
    }
    return lowest;
}

namespace {

// The nearest item row among node's siblings in direction step (-1 or +1); null when none.
TListNode* PlaybackItemSibling(TListNode& node, int step) {
    // Only rows under the same parent are searched, so an item in a container finds neighbours in
    // that container. Other kinds of row are stepped over: from an item in row 2, with an underrun
    // in row 1, step -1 arrives at the item in row 0. The node must have a parent, so it may not
    // be the root.
    const auto& siblings = node.parent->children;
    for (int row = node.row + step; row >= 0 && row < static_cast<int>(siblings.size());
         row += step)
        if (siblings[static_cast<size_t>(row)]->kind == kNodeKindItem)
            return siblings[static_cast<size_t>(row)].get();
    return nullptr;
}

} // namespace

TRef<IPlaylist> TPlaybackTreeView::GetSelectionWithPrevious() {
    TRef<IPlaylist> result = Instance()->GetFactory()->CreatePlaylist();
    TListNode* focused = FocusedNode();
    if (!focused || focused->kind != kNodeKindItem)
        return result;
    // The previous item is added first, so the pair is in playing order. Without a previous item
    // the result stays empty rather than holding the focused item alone, and the menu takes that
    // as the sign to hide the entry.
    if (TListNode* previous = PlaybackItemSibling(*focused, -1)) {
        result->AddWithMetadata(previous->item, previous->metadata);
        result->AddWithMetadata(focused->item, focused->metadata);
    }
    return result;
}

TRef<IPlaylist> TPlaybackTreeView::GetSelectionWithNext() {
    TRef<IPlaylist> result = Instance()->GetFactory()->CreatePlaylist();
    TListNode* focused = FocusedNode();
    if (!focused || focused->kind != kNodeKindItem)
        return result;
    // Here the focused item comes first and its follower second, again in playing order. Both keep
    // the metadata of their rows.
    if (TListNode* next = PlaybackItemSibling(*focused, +1)) {
        result->AddWithMetadata(focused->item, focused->metadata);
        result->AddWithMetadata(next->item, next->metadata);
    }
    return result;
}

// --- Operations

void TPlaybackTreeView::RunGuarded(const char* where, const std::function<void()>& job) {
    try {
        job();
    } catch (...) {
        LogHandlerError(where);
        HandleGuiException();
    }
}

namespace {

// Whether one of the playlist's players plays the item on air now.
bool PlaybackItemOnAir(TPlaybackControl& control, const TRef<IPlaylistItem>& item) {
    // The item has to be the very same object, not an equal one. A player that holds the item but
    // is not in the playing state does not count, and one playing match among the players is
    // enough.
    for (int32_t i = 0; i < control.GetPlayerCount(); ++i) {
        TOrdinaryPlayerControl& player = control.GetPlayer(i);
        if (player.GetItem() == item && player.GetState() == psPlaying)
            return true;
    }
    return false;
}

// A copy of the items of list with their metadata, in a playlist of its own.
TRef<IPlaylist> PlaybackListCopy(const TInstanceRef& instance, const TRef<IPlaylist>& list) {
    TRef<IPlaylist> gathered = instance->GetFactory()->CreatePlaylist();
    {
        // The read bracket covers just the gathering, so count and entries belong to the same
        // state of the list. It ends before Clone, which then works on the private list and does
        // not hold up others using the playlist.
        TReadBracket<IBaseList> read(static_cast<IBaseList*>(list.get()));
        for (int32_t i = 0; i < list->GetCount(); ++i)
            gathered->AddWithMetadata(list->GetListItem(i), list->GetListItemMetadata(i));
    }
    return Supports<IPlaylist>(gathered->Clone(true));
}

} // namespace

void TPlaybackTreeView::SelectionPFL() {
    if (!Instance()->GetFeatures().Contains(kfExtraPFL))
        return;
    // One item is opened itself, with its own metadata and the on-air flag. Several are put into a
    // temporary container and opened as one. With no item row selected nothing happens.
    const std::vector<TListNode*> rows = SelectedItemRows();
    if (rows.size() == 1) {
        const auto item = Supports<IPlaylistItem>(rows.front()->item);
        TEditPlaylistItemForm::ShowExtraPFL(this, Instance(), item, PlaybackRowMetadata(*rows.front()),
                                            PlaybackItemOnAir(*m_control, item));
    } else if (rows.size() > 1) {
        ShowPFLContainer(GetSelectedItems(), _("Selection PFL"));
    }
}

void TPlaybackTreeView::PlaylistPFL() {
    if (!Instance()->GetFeatures().Contains(kfExtraPFL) || m_playlist->GetCount() == 0)
        return;
    ShowPFLContainer(m_playlist, _("Playlist PFL"));
}

void TPlaybackTreeView::ShowPFLContainer(const TRef<IPlaylist>& content, const std::string& title) {
    // The container exists for this window alone and is not inserted into the playlist. It gets
    // copies of the items, so what is done to them in the window does not reach the originals. As
    // it is new, there is no metadata to pass and it cannot be on air.
    TRef<IContainerPlaylistItem> container =
        Instance()->GetFactory()->CreateContainerPlaylistItem();
    container->SetTitle(title);
    // The instance's default fade duration is used both for the container and between the items in
    // it.
    const TTimeValue fade = Instance()->GetDefaultFadeDuration();
    container->SetFadeDuration(fade);
    container->SetInnerFadeDuration(fade);
    container->GetPlaylist()->Append(
        TRef<IBaseList>(static_cast<IBaseList*>(PlaybackListCopy(Instance(), content).get())), true);
    TEditPlaylistItemForm::ShowExtraPFL(this, Instance(),
                                        TRef<IPlaylistItem>(static_cast<IPlaylistItem*>(container.get())),
                                        nullptr, false);
}

void TPlaybackTreeView::ShowFocusedProperties() {
    // The node is read only after the item was found: GetFocusedItem gives null when no row is
    // focused, so past the test below node is not null.
    TListNode* node = FocusedNode();
    const TRef<IPlaylistItem> item = GetFocusedItem();
    if (!item || !Instance()->GetFeatures().Contains(kfProperties))
        return;
    TEditPlaylistItemForm::ShowPlaylistItemProperties(this, Instance(), item,
                                                      PlaybackRowMetadata(*node));
}

void TPlaybackTreeView::CreateContainerFromSelection(bool hook) {
    const TRef<IPlaylist> selection = GetSelectedItems();
    if (selection->GetCount() == 0)
        return;
    // A hook container is made by the factory, an ordinary one by CreateContainerItem. Either
    // result is tested, and without a container the playlist stays as it is.
    TRef<IContainerPlaylistItem> container =
        hook ? Instance()->GetFactory()->CreateHookContainer(selection)
             : CreateContainerItem(Instance(), TRef<IInterface>(selection.get()), true);
    if (!container)
        return;
    // The new item goes where the first of the selected items stands. If none of them is in the
    // playlist directly, as with rows inside a container, the index equals the count and the
    // container is added at the end.
    m_control->Insert(GetLowestSelectedIndex(selection),
                      IBaseList::TItem(static_cast<IPlaylistItem*>(container.get())));
}

void TPlaybackTreeView::MarkSelectionAsPlayed() {
    // The rows are gathered before the first item is moved. The update bracket then encloses all
    // the moves, so that they count as one change of the playlist.
    const std::vector<TListNode*> rows = SelectedItemRows();
    TUpdateBracket<IBaseList> update(static_cast<IBaseList*>(m_playlist.get()));
    for (TListNode* row : rows) {
        const auto item = Supports<IPlaylistItem>(row->item);
        // Rows inside an opened container hold items that the playlist itself does not list. They
        // are skipped, since the history belongs to the playlist's own items.
        if (m_playlist->IndexOf(row->item) >= 0)
            m_control->MoveToHistory(item);
    }
}

void TPlaybackTreeView::RecycleSelection() {
    const std::vector<TListNode*> rows = SelectedItemRows();
    TUpdateBracket<IBaseList> update(static_cast<IBaseList*>(m_playlist.get()));
    // The counterpart of MarkSelectionAsPlayed, with the same bracket and the same test that the
    // item is in the playlist itself.
    for (TListNode* row : rows) {
        const auto item = Supports<IPlaylistItem>(row->item);
        if (m_playlist->IndexOf(row->item) >= 0)
            m_control->RecycleFromHistory(item);
    }
}

void TPlaybackTreeView::SkipToSelection() {
    const std::vector<TListNode*> rows = SelectedItemRows();
    // With several rows selected the first one is the target. An item inside a container is not
    // found in the playlist, and the call then has no effect.
    if (!rows.empty() && m_playlist->IndexOf(rows.front()->item) >= 0)
        m_control->SkipTo(Supports<IPlaylistItem>(rows.front()->item));
}

void TPlaybackTreeView::SwitchFocusedExtraPFL(TExtraPFLSwitch how) {
    TListNode* node = FocusedNode();
    const TRef<IPlaylistItem> item = GetFocusedItem();
    if (!item || !Instance()->GetFeatures().Contains(kfExtraPFL))
        return;
    // epOff closes without first asking whether a window is open. epToggle closes only if one is
    // found and otherwise goes on to open it, as epOn does in each case.
    if (how == epOff || (how == epToggle && TEditPlaylistItemForm::FindExtraPFL(item))) {
        TEditPlaylistItemForm::CloseExtraPFL(item);
        return;
    }
    TEditPlaylistItemForm::ShowExtraPFL(this, Instance(), item, PlaybackRowMetadata(*node),
                                        PlaybackItemOnAir(*m_control, item));
}

bool TPlaybackTreeView::HasMixdownModule() {
    return static_cast<bool>(FindModule(Instance(), IMixdownModule::IID, false));
}

void TPlaybackTreeView::Mixdown(const TRef<IPlaylist>& list) {
    if (!list || list->GetCount() == 0 || !Instance()->GetFeatures().Contains(kfMixdown))
        return;
    if (auto module = Supports<IMixdownModule>(FindModule(Instance(), IMixdownModule::IID, false)))
        module->ShowMixdown(list);
}

void TPlaybackTreeView::CallMixEditor(const TRef<IPlaylist>& list) {
    // Three things are needed: a list with items, a handler set in OnMixEditor and the module. The
    // view itself opens no editor but hands the list to the handler.
    if (!list || list->GetCount() == 0 || !OnMixEditor ||
        !FindModule(Instance(), IMixEditorModule::IID, false))
        return;
    OnMixEditor(*this, list);
}

// --- This playlist

void TPlaybackTreeView::LoadPlaylistFiles() {
    OpenPlaylistIntoWithProgress(Instance(), m_playlist, _("Load Playlist"), true, nullptr, nullptr);
}

void TPlaybackTreeView::InsertPlaylistAtFocus(const TRef<IPlaylist>& list) {
    // The position is worked out at the time of the insertion, because the file dialog has been
    // open before and the focus or the rows may have changed meanwhile.
    int32_t index = 0;
    TRef<IBaseList> target;
    if (list && GetFocusedInsertPosition(index, target) && target)
        target->InsertList(index, TRef<IBaseList>(static_cast<IBaseList*>(list.get())), true);
}

void TPlaybackTreeView::InsertPlaylistFiles() {
    int32_t index = 0;
    TRef<IBaseList> target;
    // The dialog opens only where something can be inserted.
    if (!GetFocusedInsertPosition(index, target) || !target)
        return;
    // The files are loaded into a temporary playlist first. If the operator cancels or loading
    // fails, OpenPlaylistInto gives false and the playlist on screen has not been touched.
    TRef<IPlaylist> loaded = Instance()->GetFactory()->CreateTemporaryPlaylist();
    if (OpenPlaylistInto(Instance(), loaded, _("Insert playlist"), true, nullptr, nullptr, nullptr))
        InsertPlaylistAtFocus(loaded);
}

void TPlaybackTreeView::AppendPlaylistFiles() {
    // No focused row is needed here: the loaded items go behind the last one. As with inserting, a
    // temporary playlist takes them first, so the target changes in one step.
    TRef<IPlaylist> loaded = Instance()->GetFactory()->CreateTemporaryPlaylist();
    if (OpenPlaylistInto(Instance(), loaded, _("Append playlist"), true, nullptr, nullptr, nullptr))
        m_playlist->Append(TRef<IBaseList>(static_cast<IBaseList*>(loaded.get())), true);
}

void TPlaybackTreeView::SavePlaylistFile() {
    std::string fileName;
    SavePlaylistAs(Instance(), m_playlist, _("Save playlist"), fileName, nullptr);
}

void TPlaybackTreeView::CheckPlaylistForErrors() {
    const bool passed = m_playlist->ErrorCheck();
    MessageDlgEx(passed ? _("No errors found.") : _("Some items caused errors."),
                 passed ? mtInformation : mtWarning, passed ? _("Information") : _("Warning"),
                 {_("OK")}, 0, 0);
}

// --- Clipboard

bool TPlaybackTreeView::CanPaste() {
    // Either the program's own playlist format or a list of files will do. A format number of 0 is
    // ruled out before it is asked for.
    return (ClipboardFormat() != 0 && ClipboardHasFormat(ClipboardFormat())) || ClipboardHasFiles();
}

void TPlaybackTreeView::Copy() {
    const TRef<IPlaylist> selection = GetSelectedItems();
    // With nothing to copy the clipboard keeps its previous content.
    if (selection->GetCount() > 0)
        CopyPlaylistToClipboard(selection);
}

void TPlaybackTreeView::Cut() {
    const TRef<IPlaylist> selection = GetSelectedItems();
    if (selection->GetCount() == 0)
        return;
    // Only what reached the clipboard leaves the playlist: a busy clipboard costs no items.
    if (!OpenAppClipboard())
        return;
    {
        // The closer releases the clipboard at the end of this block, also on an exception. In
        // that case DeleteSelectedItems is not reached and the items stay in the playlist.
        TClipboardCloser closer;
        ClearClipboard();
        PutPlaylistOnClipboard(selection);
    }
    DeleteSelectedItems();
}

void TPlaybackTreeView::Paste() {
    if (!OpenAppClipboard()) {
        // The clipboard is held open elsewhere in the program.
        MessageDlgEx(Format(_("Cannot open clipboard: error %d"), EBUSY), mtError, _("Error"),
                     {_("OK")}, 0, 0);
        return;
    }
    TRef<IPlaylist> pasted;
    TRef<IStrings> files;
    int32_t index = 0;
    TRef<IBaseList> target;
    {
        TClipboardCloser closer;
        // The position comes before the data: without a place to insert, nothing is read. New
        // items go above the focused row. The early return closes the clipboard through the
        // closer.
        if (!GetInsertPosition(FocusedNode(), dmAbove, index, target) || !target)
            return;
        // The own format is preferred when both are present, as it carries whole playlist items,
        // while files still have to be imported.
        if (ClipboardFormat() != 0 && ClipboardHasFormat(ClipboardFormat())) {
            pasted = Instance()->GetFactory()->CreateTemporaryPlaylist();
            pasted->LoadFromXML(GetClipboardXML(ClipboardFormat())->DocumentElement());
        } else if (ClipboardHasFiles()) {
            files = GetClipboardFiles();
        }
    }
    // The files are imported after the clipboard is free again: the import shows a progress
    // window and may take long.
    if (files && files->GetCount() > 0)
        FilesToPlaylist(Instance(), files, kAllFileImportTasks, pasted);
    if (pasted && pasted->GetCount() > 0)
        target->InsertList(index, TRef<IBaseList>(static_cast<IBaseList*>(pasted.get())), true);
}

// --- Remote commands

void TPlaybackTreeView::CompileCommandPatterns() {
    // Commands count playlists from 1, the control's index from 0: index 0 answers to "PLAYLIST
    // 1". The blank after the number in the prefix keeps playlist 1 from taking "PLAYLIST 10
    // EDIT".
    const std::string number = std::to_string(m_control->GetIndex() + 1);
    const std::string p = "^PLAYLIST " + number + " ";
    const std::string q = "^PLAYER " + number + "-";
    // Each pattern is anchored at both ends, so "EXTRAPFL ON" does not also match "EXTRAPFL
    // ON/OFF". In the two option patterns the first group is the option's name and the second the
    // switch word; ExecuteCommand reads them by these numbers.
    const std::pair<TCommandPattern, std::string> patterns[] = {
        {cpMoveDown, p + "MOVE DOWN$"},
        {cpMoveUp, p + "MOVE UP$"},
        {cpCursorUp, p + "CURSOR UP$"},
        {cpCursorDown, p + "CURSOR DOWN$"},
        {cpEdit, p + "EDIT$"},
        {cpEvents, p + "EVENTS$"},
        {cpDelete, p + "DELETE$"},
        {cpMarkAsPlayed, p + "MARKASPLAYED$"},
        {cpRecycle, p + "RECYCLE$"},
        {cpRecycleAll, p + "RECYCLE ALL$"},
        {cpSkipToHere, p + "SKIPTOHERE$"},
        {cpExtraPFLOn, p + "EXTRAPFL ON$"},
        {cpExtraPFLOff, p + "EXTRAPFL OFF$"},
        {cpExtraPFLToggle, p + "EXTRAPFL ON/OFF$"},
        {cpGUIOption, p + "GUIOPTION\\s+(.*)\\s+(ON|OFF|ON/OFF)$"},
        {cpProgressBar, p + "PROGRESSBAR\\s+(.*)\\s+(ON|OFF|ON/OFF)$"},
        // Any number of digits: a playlist may have ten players.
        {cpLoad, q + "(\\d+) LOAD$"},
        {cpMixEditorSelection, p + "MIXEDITOR SELECTION$"},
        {cpMixEditorPrevious, p + "MIXEDITOR PREVIOUS$"},
        {cpMixEditorNext, p + "MIXEDITOR NEXT$"},
    };
    // The enum value is the index into the array, so the order of the table above does not matter,
    // but each pattern value needs its entry there.
    for (const auto& [which, pattern] : patterns)
        m_commandPatterns[which].SetExpression(pattern);
}

bool TPlaybackTreeView::ExecuteCommand(const std::string& command) {
    int matched = -1;
    // The search stops at the first hit. The matched expression keeps its groups, which the cases
    // below read through match, so it must not be run again before that.
    for (int i = 0; i < kCommandPatternCount; ++i) {
        m_commandPatterns[i].SetInputString(command);
        if (m_commandPatterns[i].Exec()) {
            matched = i;
            break;
        }
    }
    if (matched < 0)
        return false;
    TKestrovaRegExpr& match = m_commandPatterns[matched];
    // Tested for the commands below that have no check of their own for a focused item. The others
    // test it in the methods they call.
    const bool hasFocusedItem = static_cast<bool>(GetFocusedItem());
    switch (static_cast<TCommandPattern>(matched)) {
    case cpMoveDown:
        MoveFocusedItem(+1);
        break;
    case cpMoveUp:
        MoveFocusedItem(-1);
        break;
    case cpCursorUp:
        MoveCursor(false);
        break;
    case cpCursorDown:
        MoveCursor(true);
        break;
    case cpEdit:
        ShowFocusedProperties();
        break;
    case cpEvents:
        if (hasFocusedItem)
            if (TRef<IEventList> events = m_control->GetEventList())
                TEditEventListForm::Execute(this, Instance(), events, m_control->GetIndex());
        break;
    case cpDelete:
        if (hasFocusedItem)
            DeleteSelectedItems();
        break;
    case cpMarkAsPlayed:
        MarkSelectionAsPlayed();
        break;
    case cpRecycle:
        RecycleSelection();
        break;
    case cpRecycleAll: {
        TUpdateBracket<IBaseList> update(static_cast<IBaseList*>(m_playlist.get()));
        for (int32_t i = 0; i < m_playlist->GetCount(); ++i)
            m_control->RecycleFromHistory(m_playlist->GetItem(i));
        break;
    }
    case cpSkipToHere:
        SkipToSelection();
        break;
    case cpExtraPFLOn:
        SwitchFocusedExtraPFL(epOn);
        break;
    case cpExtraPFLOff:
        SwitchFocusedExtraPFL(epOff);
        break;
    case cpExtraPFLToggle:
        SwitchFocusedExtraPFL(epToggle);
        break;
    // For "PLAYLIST 1 GUIOPTION X ON/OFF" group 1 is "X" and group 2 is "ON/OFF". The name is
    // looked up first, and an unknown one changes nothing, though the command still counts as
    // handled.
    case cpGUIOption: {
        TPlaylistGUIOption option;
        if (OptionByName(ToQString(match.Match(1)), option)) {
            SetGUIOptions(SwitchedMember(m_guiOptions, option, ToQString(match.Match(2))));
            ApplyGUIOptions();
        }
        break;
    }
    case cpProgressBar: {
        TProgressBarOption option;
        if (OptionByName(ToQString(match.Match(1)), option))
            SetProgressBarOptions(
                SwitchedMember(m_progressBarOptions, option, ToQString(match.Match(2))));
        break;
    }
    case cpLoad: {
        // At most four digits reach stoi, so the largest value is 9999 and the conversion cannot
        // overflow. Longer input becomes 0 and fails the range test below, as does a typed 0.
        // Player 1 is index 0 in the control.
        const std::string digits = match.Match(1);
        // More digits than any player count has: no such player.
        const int32_t number = digits.size() > 4 ? 0 : std::stoi(digits);
        const TRef<IPlaylistItem> item = GetFocusedItem();
        if (item && number >= 1 && number <= m_control->GetPlayerCount())
            m_control->GetPlayer(number - 1).Open(item, nullptr);
        break;
    }
    case cpMixEditorSelection:
        CallMixEditor(GetSelectedItems());
        break;
    case cpMixEditorPrevious:
        CallMixEditor(GetSelectionWithPrevious());
        break;
    case cpMixEditorNext:
        CallMixEditor(GetSelectionWithNext());
        break;
    case kCommandPatternCount:
        break;
    }
    // True means that the command was addressed to this view and understood, not that it had an
    // effect. "MOVE UP" on the first item gives true as well.
    return true;
}

void TPlaybackTreeView::MoveFocusedItem(int delta) {
    TListNode* node = FocusedNode();
    // Only rows directly under the root are moved; items in containers stay where they are.
    if (!node || node->kind != kNodeKindItem || node->parent != Model().Root())
        return;
    // The index is taken from the playlist and not from the row number, as underrun rows shift the
    // rows. With 5 items, moving the last one down gives target 5, which is outside 0 to 4, and
    // nothing happens.
    const int32_t index = m_playlist->IndexOf(node->item);
    const int32_t target = index + delta;
    if (index < 0 || target < 0 || target >= m_playlist->GetCount())
        return;
    m_control->Move(index, target);
}

void TPlaybackTreeView::FocusOnly(TListNode* node) {
    // ClearAndSelect with Rows makes this row both the current one and the whole selection, so a
    // following command acts on it alone. The row is then scrolled into view.
    const QModelIndex index = Model().IndexOf(node);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
}

void TPlaybackTreeView::MoveCursor(bool down) {
    if (down)
        setFocus(Qt::OtherFocusReason);
    TListNode* root = Model().Root();
    if (root->children.empty())
        return;
    TListNode* node = FocusedNode();
    TListNode* next = nullptr;
    if (!node) {
        // Without a focused row the cursor enters the list from the end it would come from: at the
        // top going down, at the bottom going up. The list is not empty here, so next is set.
        next = down ? root->children.front().get() : root->children.back().get();
    } else if (down) {
        // The next sibling, else the next sibling of the nearest parent that has one.
        for (TListNode* at = node; at && at != root && !next; at = at->parent) {
            const auto& siblings = at->parent->children;
            if (at->row + 1 < static_cast<int>(siblings.size()))
                next = siblings[static_cast<size_t>(at->row) + 1].get();
        }
    } else {
        const auto& siblings = node->parent->children;
        // Going up takes the row directly before among the siblings, and from a first child the
        // parent.
        if (node->row > 0)
            next = siblings[static_cast<size_t>(node->row) - 1].get();
        else if (node->parent != root)
            next = node->parent;
    }
    // At either end of the list the focused row is selected again. node cannot be null here,
    // because without a focused row next was set above.
    FocusOnly(next ? next : node);
}

// --- Keys and clicks

void TPlaybackTreeView::keyPressEvent(QKeyEvent* event) {
    try {
        const QKeySequence pressed(event->keyCombination());
        // The entries are refreshed before the search, so the decision rests on the present
        // selection and options and not on those from the last time the menu was open.
        PopupMenuPopup();
        QAction* hit = nullptr;
        bool hitShown = false;
        // The first entry with this key wins, shown or not. A hidden one is remembered too, so
        // that its key is used up below.
        PlaybackMenuWalk(PopupMenu(), true, [&](QAction* action, bool shown) {
            if (!hit && !action->shortcut().isEmpty() && action->shortcut() == pressed) {
                hit = action;
                hitShown = shown;
            }
        });
        if (hit) {
            // A hidden or disabled entry never runs.
            if (hitShown)
                hit->trigger();
            // The key counts as handled even if its entry was hidden. It would otherwise go on to
            // the tree's own key handling.
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier &&
            m_guiOptions.Contains(plgoSpacebarAutomationNext)) {
            m_control->AutomationNext();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            // If both Escape options are set, stopping takes precedence over the break. With
            // neither set, Escape goes on to the tree.
            if (m_guiOptions.Contains(plgoEscapeAutomationStop)) {
                m_control->AutomationStop();
                event->accept();
                return;
            }
            if (m_guiOptions.Contains(plgoEscapeAutomationBreak)) {
                m_control->AutomationBreak();
                event->accept();
                return;
            }
        }
    } catch (...) {
        // An exception must not leave an event handler through Qt. The key is marked as handled,
        // so the tree does not act on it in addition.
        LogHandlerError("key");
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void TPlaybackTreeView::mousePressEvent(QMouseEvent* event) {
    // Kept for mouseReleaseEvent, which compares the cell of the press with that of the release.
    m_mouseDownPoint = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(m_mouseDownPoint);
        TListNode* node = index.isValid() ? Model().NodeAt(index) : nullptr;
        // The icon acts as a switch only for item rows and only if the feature, the icons and the
        // icon click option are all on. Otherwise the press falls through to normal selection.
        if (node && node->kind == kNodeKindItem &&
            Instance()->GetFeatures().Contains(kfExtraPFL) && m_guiOptions.Contains(plgoIcons) &&
            m_guiOptions.Contains(plgoIconClickPFL) &&
            PlaybackNodeOf(*node).iconRect.contains(m_mouseDownPoint)) {
            // The icon is a switch of its own: the selection and focus stay as they are.
            RunGuarded("icon", [this, node] {
                const auto item = Supports<IPlaylistItem>(node->item);
                if (TEditPlaylistItemForm::FindExtraPFL(item))
                    TEditPlaylistItemForm::CloseExtraPFL(item);
                else
                    TEditPlaylistItemForm::ShowExtraPFL(this, Instance(), item,
                                                        PlaybackRowMetadata(*node),
                                                        PlaybackItemOnAir(*m_control, item));
            });
            // The release belonging to this press must be swallowed as well. The base has not seen
            // the press, so it should not get the release alone.
            m_iconClickPending = true;
            event->accept();
            return;
        }
    }
    // Reset on every ordinary press, so a flag whose release did not arrive cannot swallow a later
    // one.
    m_iconClickPending = false;
    TPersistentListTreeView::mousePressEvent(event);
}

void TPlaybackTreeView::mouseReleaseEvent(QMouseEvent* event) {
    if (m_iconClickPending) {
        m_iconClickPending = false;
        event->accept();
        return;
    }
    TPersistentListTreeView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    const QModelIndex down = indexAt(m_mouseDownPoint);
    // A click on the link column counts only when pressed and released in the same cell. Dragging
    // from one row to another therefore toggles nothing.
    if (!index.isValid() || index.column() != colLink || down != index)
        return;
    TListNode* node = Model().NodeAt(index);
    // The link is toggled only for the playlist's own items, not for rows inside containers.
    if (node->kind != kNodeKindItem || node->parent != Model().Root())
        return;
    RunGuarded("link", [node] {
        const auto item = Supports<IPlaylistItem>(node->item);
        item->SetOptions(ToggledMember(item->GetOptions(), pioLinked));
    });
}

void TPlaybackTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    TListNode* node = index.isValid() ? Model().NodeAt(index) : nullptr;
    // The row must already be focused and selected, because ShowFocusedProperties works on the
    // focused row and not on the one under the mouse. Other double clicks keep the base's
    // behaviour.
    if (event->button() == Qt::LeftButton && node && node == FocusedNode() &&
        IsNodeSelected(node) && node->kind == kNodeKindItem &&
        Instance()->GetFeatures().Contains(kfProperties)) {
        event->accept();
        RunGuarded("double click", [this] { ShowFocusedProperties(); });
        return;
    }
    TPersistentListTreeView::mouseDoubleClickEvent(event);
}

// --- Screen readers

QAccessibleInterface* TPlaybackTreeView::CreateAccessible() {
    return new TPlaybackTreeViewAccessible(*this);
}

QAccessibleInterface* TPlaybackTreeView::RowAccessible(TListNode* node) {
    if (!node || node == Model().Root() || !node->data)
        return nullptr;
    auto& data = PlaybackNodeOf(*node);
    // An ID of 0 marks a row that has no object yet. Registering hands the object to Qt, and the
    // row keeps just the ID, so later calls return the same object for the same row.
    if (data.accessibleID == 0)
        data.accessibleID =
            QAccessible::registerAccessibleInterface(new TPlaybackTreeViewItemAccessible(*this, *node));
    return QAccessible::accessibleInterface(data.accessibleID);
}

QString TPlaybackTreeView::AccessibleName() {
    // One playlist is assumed if there is neither an engine nor engine information. The local
    // engine is asked first. With two or more the number is added, counted from 1 as in the remote
    // commands.
    int32_t playlists = 1;
    if (TRef<IEngine> engine = Instance()->GetEngine())
        playlists = engine->GetPlaybackControlCount();
    else if (TRef<IEngineInfo> info = Instance()->GetEngineInfo())
        playlists = info->GetPlaybackControlCount();
    if (playlists < 2)
        return ToQString(_("Playlist"));
    return ToQString(Format(_("Playlist %d"), m_control->GetIndex() + 1));
}

void TPlaybackTreeView::SetAccessibleEventListener(TAccessibleEventListener listener) {
    PlaybackAccessibleListener() = std::move(listener);
}

void TPlaybackTreeView::SendAccessibleEvent(TListNode* node, QAccessible::Event type) {
    // Without a listener, rows get no objects just to announce them.
    if (!PlaybackAccessibleEventsWanted())
        return;
    // One event object serves both receivers, first Qt and then the listener. It lives on the
    // stack, so a listener must not keep a reference to it. A null row object, as for the root,
    // sends nothing.
    if (QAccessibleInterface* row = RowAccessible(node)) {
        QAccessibleEvent event(row, type);
        if (QAccessible::isActive())
            QAccessible::updateAccessibility(&event);
        if (const auto& listener = PlaybackAccessibleListener())
            listener(event);
    }
}

void TPlaybackTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // Qt's tree would name the row as a table cell, which a list's children are not.
    QAbstractItemView::currentChanged(current, previous);
    // Both the row losing and the row gaining the focus are repainted across the full width.
    // visualRect covers a single cell; setLeft must come before setWidth, because setLeft keeps
    // the right edge and so alters the width.
    for (const QModelIndex& index : {previous, current}) {
        if (!index.isValid())
            continue;
        QRect row = visualRect(index);
        row.setLeft(0);
        row.setWidth(viewport()->width());
        viewport()->update(row);
    }
    // Focus is announced only while the view has the keyboard focus, so a cursor moved by remote
    // command does not draw a reader away from another window.
    if (current.isValid() && hasFocus())
        SendAccessibleEvent(Model().NodeAt(current), QAccessible::Focus);
}

void TPlaybackTreeView::BaseSelectionChanged(const QItemSelection& selected,
                                             const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!PlaybackAccessibleEventsWanted())
        return;
    auto send = [this](const QItemSelection& selection, QAccessible::Event type) {
        // A selected row appears once per column in the selection, with up to six indexes. The set
        // lets the first through, so each row is announced once.
        std::set<TListNode*> rows;
        for (const QModelIndex& index : selection.indexes())
            if (index.isValid() && rows.insert(Model().NodeAt(index)).second)
                SendAccessibleEvent(Model().NodeAt(index), type);
    };
    // Removals go out before additions, so a listener does not briefly see the old and the new row
    // selected together.
    send(deselected, QAccessible::SelectionRemove);
    send(selected, QAccessible::SelectionAdd);
}

void TPlaybackTreeView::RowsInserted(const QModelIndex& parent, int first, int last) {
    if (!PlaybackAccessibleEventsWanted())
        return;
    // An invalid parent index stands for the top level, whose rows are children of the root. The
    // loop is also bounded by the number of children present, so a range reaching too far reads
    // nothing outside.
    TListNode* parentNode = parent.isValid() ? Model().NodeAt(parent) : Model().Root();
    for (int row = first; row <= last && row < static_cast<int>(parentNode->children.size()); ++row)
        SendAccessibleEvent(parentNode->children[static_cast<size_t>(row)].get(),
                            QAccessible::ObjectCreated);
}

void TPlaybackTreeView::RowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    if (!PlaybackAccessibleEventsWanted())
        return;
    // This runs while the rows are still in the tree, so their nodes and accessible objects can
    // still be used for the announcement. After the removal there would be nothing left to name.
    TListNode* parentNode = parent.isValid() ? Model().NodeAt(parent) : Model().Root();
    for (int row = first; row <= last && row < static_cast<int>(parentNode->children.size()); ++row)
        SendAccessibleEvent(parentNode->children[static_cast<size_t>(row)].get(),
                            QAccessible::ObjectDestroyed);
}

} // namespace kestrova
