/*
 * Mirrors the module's page list as tabs and the current page's items as tile widgets. UpdatePages
 * rebuilds the tabs and picks the page, SetPage moves the observation over to it, UpdateItems
 * matches tiles to items, and LayoutItems places them by the scale between page units and panel
 * pixels. Menu commands and drops edit the module's lists; PAGELIST_CHANGE and PAGE_CHANGE
 * messages bring tabs and tiles up to date. Tab changes, panel events and these messages do their
 * work inside RunGuarded, so that an exception does not reach Qt.
 */
#include "window/liquid_cartwall_form.h"

#include "core/contracts/playlist.h"
#include "core/list_diff.h"
#include "core/message_queue.h"
#include "core/module_lookup.h"
#include "gui/gui_exception.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"
#include "gui/views/drag_data_provider.h"
#include "window/liquid_cart_player_form.h"
#include "window/window_errors.h"

#include <QAction>
#include <QDropEvent>
#include <QInputDialog>
#include <QMenu>
#include <QMimeData>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrova {

namespace {

// The playlist a view of this program drags, or none.
TRef<IPlaylist> LiquidDraggedPlaylist(const QMimeData* data) {
    // Null data, data without a provider and a provider that offers no playlist all end as null,
    // so callers can pass in the mime data of any drag.
    IDragDataProvider* provider = data ? IDragDataProvider::FromDragData(*data) : nullptr;
    if (!provider || !provider->SupportsDragData(IPlaylist::IID))
        return nullptr;
    return Supports<IPlaylist>(provider->GetDragData(IPlaylist::IID));
}

} // namespace

TLiquidCartwallForm* TLiquidCartwallForm::Create(QWidget* owner, const TInstanceRef& instance) {
    return RunFormCreate(new TLiquidCartwallForm(owner, instance));
}

TLiquidCartwallForm::TLiquidCartwallForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseInstanceForm(owner, instance),
      m_module(Supports<ILiquidCartwallModule>(
          FindModule(instance, ILiquidCartwallModule::IID, true))) {
    setWindowTitle(ToQString(_("Free-Layout Cart Wall")));
}

TLiquidCartwallForm::~TLiquidCartwallForm() {
    // The queue can be null here, so it is tested before the module and the page are released.
    if (TMessageQueue* queue = MessageQueue()) {
        queue->StopObserving(m_module.get());
        if (m_page)
            queue->StopObserving(m_page.get());
    }
    m_infos.clear(); // their widgets before the panel
}

void TLiquidCartwallForm::FormCreate() {
    TBaseInstanceForm::FormCreate();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("tsPages"));
    m_tabs->setExpanding(false);
    m_tabs->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_tabs);
    m_itemsPanel = new QWidget(this);
    m_itemsPanel->setObjectName(QStringLiteral("pnlItems"));
    m_itemsPanel->setAcceptDrops(true);
    // Resizes, drags and drops of the panel arrive in eventFilter, which lets a plain QWidget
    // serve as the panel.
    m_itemsPanel->installEventFilter(this);
    layout->addWidget(m_itemsPanel, 1);
    resize(640, 480);
    // The menu has to exist before the tab bar's context menu handler below can run, since that
    // handler uses its actions without a test.
    CreatePagesMenu();

    connect(m_tabs, &QTabBar::currentChanged, this,
            [this](int index) { RunGuarded("tab", [this, index] { SelectTab(index); }, false); });
    connect(m_tabs, &QTabBar::customContextMenuRequested, this, [this](QPoint pos) {
        const bool page = m_page != nullptr;
        m_renamePageAction->setEnabled(page);
        m_deletePageAction->setEnabled(page);
        m_pagesMenu->popup(m_tabs->mapToGlobal(pos));
    });

    MessageQueue()->Observe(m_module.get());
    UpdatePages();
}

void TLiquidCartwallForm::CreatePagesMenu() {
    m_pagesMenu = new QMenu(this);
    m_editLayoutAction = m_pagesMenu->addAction(ToQString(_("Edit layout")));
    m_editLayoutAction->setCheckable(true);
    connect(m_editLayoutAction, &QAction::toggled, this, [this](bool on) { SetEditMode(on); });
    m_pagesMenu->addSeparator();
    m_newPageAction = m_pagesMenu->addAction(ToQString(_("New page")));
    connect(m_newPageAction, &QAction::triggered, this,
            [this] { RunGuarded("new page", [this] { NewPageClick(); }, true); });
    m_renamePageAction = m_pagesMenu->addAction(ToQString(_("Rename page...")));
    connect(m_renamePageAction, &QAction::triggered, this,
            [this] { RunGuarded("rename page", [this] { RenamePageClick(); }, true); });
    m_deletePageAction = m_pagesMenu->addAction(ToQString(_("Delete page")));
    connect(m_deletePageAction, &QAction::triggered, this,
            [this] { RunGuarded("delete page", [this] { DeletePageClick(); }, true); });
}

// --- Pages

void TLiquidCartwallForm::SetPage(const TRef<ILiquidCartwallPage>& page) {
    // One page at most is observed at a time. The old one is released before m_page is replaced,
    // because afterwards nothing here, the destructor included, would know it. The same page again
    // changes nothing.
    if (page.get() == m_page.get())
        return;
    if (m_page)
        MessageQueue()->StopObserving(m_page.get());
    m_page = page;
    if (m_page)
        MessageQueue()->Observe(m_page.get());
}

void TLiquidCartwallForm::UpdatePages() {
    TRef<ILiquidCartwallPageList> pages = m_module->GetPages();
    // Read before the tabs are removed, since removal changes the current index.
    const int previous = m_tabs->currentIndex();
    TRef<ILiquidCartwallPage> current;
    if (pages) { // none once the module has finished
        // Removing and adding tabs moves the current index. Without the blocker each move would
        // emit currentChanged, and SelectTab would switch the page in the middle of the rebuild.
        QSignalBlocker quiet(m_tabs);
        TReadBracket<ILiquidCartwallPageList> lock(pages.get());
        while (m_tabs->count() > 0) m_tabs->removeTab(0);
        const int count = pages->GetCount();
        int found = -1;
        for (int i = 0; i < count; ++i) {
            TRef<ILiquidCartwallPage> page = pages->GetPage(i);
            m_tabs->addTab(ToQString(page->GetName()));
            if (page.get() == m_page.get())
                found = i;
        }
        // Reached when the current page is no longer in the list. With pages A, B, C and B current
        // at tab 1, deleting B leaves two pages, clamp(1, 0, 1) gives 1, and C becomes current.
        // Had C been current at tab 2, clamp(2, 0, 1) gives 1, which is B. On the first fill the
        // index is -1 and becomes 0.
        if (found < 0 && count > 0)
            found = std::clamp(previous, 0, count - 1);
        if (found >= 0) {
            m_tabs->setCurrentIndex(found);
            current = pages->GetPage(found);
        }
    }
    // With no list or an empty one, current is null: the old page is released and UpdateItems
    // clears the tiles.
    SetPage(current);
    UpdateItems();
}

void TLiquidCartwallForm::SelectTab(int index) {
    TRef<ILiquidCartwallPageList> pages = m_module->GetPages();
    TRef<ILiquidCartwallPage> page;
    if (pages) {
        TReadBracket<ILiquidCartwallPageList> lock(pages.get());
        // Qt reports -1 when no tab is current. Such an index leaves page null, and the panel is
        // emptied.
        if (index >= 0 && index < pages->GetCount())
            page = pages->GetPage(index);
    }
    SetPage(page);
    UpdateItems();
}

void TLiquidCartwallForm::NewPageClick() {
    TRef<ILiquidCartwallPageList> pages = m_module->GetPages();
    if (!pages)
        return;
    TUpdateBracket<ILiquidCartwallPageList> bracket(pages.get());
    // The number comes from the count, not from the names in use: with two pages the new one is
    // called "Page 3".
    pages->AddPage(Format(_("Page %d"), pages->GetCount() + 1));
}

void TLiquidCartwallForm::RenamePageClick() {
    if (!m_page)
        return;
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, ToQString(_("Rename page")), ToQString(_("Name:")),
                              QLineEdit::Normal, ToQString(m_page->GetName()), &ok);
    // Cancelling or entering nothing but blanks keeps the old name; blanks around a new name are
    // cut off.
    if (ok && !name.trimmed().isEmpty())
        m_page->SetName(FromQString(name.trimmed()));
}

void TLiquidCartwallForm::DeletePageClick() {
    if (!m_page)
        return;
    // m_page may be switched by a message while the question is open. The local reference keeps
    // the page alive and makes sure that the page removed is the one the user was asked about.
    TRef<ILiquidCartwallPage> page = m_page;
    if (!ConfirmDlg(Format(_("Delete page \"%s\"?"), page->GetName()), false))
        return;
    if (TRef<ILiquidCartwallPageList> pages = m_module->GetPages())
        pages->Remove(IBaseList::TItem(page.get()));
}

// --- Tiles

std::unique_ptr<TCartwallItemInfo> TLiquidCartwallForm::NewItemInfo(
    const TRef<ILiquidCartwallItem>& item) {
    auto info = std::make_unique<TCartwallItemInfo>(Instance(), item, m_itemsPanel, m_module);
    TLiquidCartPlayerForm* player = info->Player();
    player->setContextMenuPolicy(Qt::CustomContextMenu);
    // The handler holds its own reference to the item. The raw player pointer is good for as long
    // as it is used, because Qt drops the connection together with the player, its sender.
    connect(player, &QWidget::customContextMenuRequested, this, [this, player, item](QPoint pos) {
        ShowTileMenu(item, player->mapToGlobal(pos));
    });
    // A tile that arrives during editing shows its handles at once, like the others.
    info->SetHandlesVisible(m_editMode);
    return info;
}

void TLiquidCartwallForm::UpdateItems() {
    if (!m_page) {
        m_infos.clear();
        return;
    }
    std::vector<IInterface*> shown, wanted, common;
    for (const auto& info : m_infos) shown.push_back(info->Item().get());
    // These references keep the raw pointers in wanted valid after the read bracket has closed.
    std::vector<TRef<ILiquidCartwallItem>> items;
    {
        TReadBracket<ILiquidCartwallPage> lock(m_page.get());
        TRef<ILiquidCartwallItemList> list = m_page->GetItems();
        for (int32_t i = 0, count = list->GetCount(); i < count; ++i) {
            items.push_back(list->GetItem(i));
            wanted.push_back(items.back().get());
        }
    }
    // Tiles in the common subsequence keep their widgets. Shown A, B, C and wanted A, C, D give A,
    // C: those two tiles are kept, B's goes and D gets a new one. Items that swap places, A, B to
    // B, A, have only one in common, so the other's tile is built anew.
    LongestCommonSubsequence(shown, wanted, common);
    std::vector<std::unique_ptr<TCartwallItemInfo>> kept;
    for (size_t i = 0, k = 0; i < m_infos.size(); ++i)
        if (k < common.size() && shown[i] == common[k]) {
            // The tile moves out and leaves a null slot behind, so the clear below destroys just
            // the tiles that were not kept.
            kept.push_back(std::move(m_infos[i]));
            ++k;
        }
    m_infos.clear(); // the tiles of items that left go here
    // common is also a subsequence of wanted, so this walk meets its members in the same order as
    // kept holds them, and k serves as the index into both.
    for (size_t j = 0, k = 0; j < items.size(); ++j) {
        if (k < common.size() && wanted[j] == common[k])
            m_infos.push_back(std::move(kept[k++]));
        else
            m_infos.push_back(NewItemInfo(items[j]));
    }
    LayoutItems();
}

TLiquidCartwallScale TLiquidCartwallForm::Scale() const {
    TLiquidCartwallScale scale;
    // Without a page the page size stays at the struct's defaults. DropAt asks Valid() before it
    // converts with the result.
    if (m_page) {
        TReadBracket<ILiquidCartwallPage> lock(m_page.get());
        scale.pageWidth = m_page->GetWidth();
        scale.pageHeight = m_page->GetHeight();
    }
    scale.panelWidth = m_itemsPanel->width();
    scale.panelHeight = m_itemsPanel->height();
    return scale;
}

void TLiquidCartwallForm::LayoutItems() {
    const TLiquidCartwallScale scale = Scale();
    for (const auto& info : m_infos) info->Layout(scale);
}

void TLiquidCartwallForm::SetEditMode(bool value) {
    m_editMode = value;
    // setChecked emits toggled, which calls this method again. The inner call finds the check mark
    // already right and goes no further, so the recursion ends after one round.
    if (m_editLayoutAction->isChecked() != value)
        m_editLayoutAction->setChecked(value);
    for (const auto& info : m_infos) info->SetHandlesVisible(value);
}

void TLiquidCartwallForm::RemoveTile(const TRef<ILiquidCartwallItem>& item) {
    // This edits the list alone; the widget goes in the next UpdateItems.
    if (m_page)
        m_page->GetItems()->Remove(IBaseList::TItem(item.get()));
}

void TLiquidCartwallForm::ShowTileMenu(const TRef<ILiquidCartwallItem>& item, QPoint globalPos) {
    if (!m_editMode)
        return;
    // The menu belongs to the form and not to the tile, since removing the tile destroys the
    // tile's widget. popup returns at once, so the menu deletes itself when it closes.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* remove = menu->addAction(ToQString(_("Remove tile")));
    connect(remove, &QAction::triggered, this,
            [this, item] { RunGuarded("remove tile", [this, item] { RemoveTile(item); }, true); });
    menu->popup(globalPos);
}

// --- Drops

bool TLiquidCartwallForm::AcceptsDrop(const QMimeData* data) {
    if (!m_page)
        return false;
    TRef<IPlaylist> list = LiquidDraggedPlaylist(data);
    // Refusing an empty playlist here is what lets DropAt ask for item 0.
    return list && list->GetCount() > 0;
}

bool TLiquidCartwallForm::DropAt(QPoint pos, const QMimeData* data) {
    if (!AcceptsDrop(data))
        return false;
    TRef<IPlaylist> list = LiquidDraggedPlaylist(data);
    TRef<IPlaylistItem> first = list->GetItem(0);
    if (!first)
        return false;
    const TLiquidCartwallScale scale = Scale();
    if (!scale.Valid())
        return false;
    TRef<ILiquidCartwallItemList> items = m_page->GetItems();
    {
        // Both brackets stay open until the position is set. They close in reverse order, the
        // item's before the list's.
        TUpdateBracket<ILiquidCartwallItemList> bracket(items.get());
        TRef<ILiquidCartwallItem> item = items->AddItemFor(first);
        TUpdateBracket<ILiquidCartwallItem> itemBracket(item.get());
        item->SetLeft(scale.ToUnitsX(pos.x()));
        item->SetTop(scale.ToUnitsY(pos.y()));
    }
    // The tile exists on return without waiting for a message. A later PAGE_CHANGE with the same
    // items finds them all in common and builds nothing.
    UpdateItems();
    return true;
}

// --- Events and messages

void TLiquidCartwallForm::showEvent(QShowEvent* event) {
    TBaseInstanceForm::showEvent(event);
    // Tiles laid out while the form was hidden used the size the panel had then, so they are
    // placed again.
    RunGuarded("show", [this] { LayoutItems(); }, false);
}

bool TLiquidCartwallForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_itemsPanel)
        return TBaseInstanceForm::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize:
        RunGuarded("resize", [this] { LayoutItems(); }, false);
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // Qt derives both the enter and the move event from QDropEvent, so one cast serves both.
        auto* drag = static_cast<QDropEvent*>(event);
        // Starts as false, so that an exception swallowed by RunGuarded ends as a refusal.
        bool accept = false;
        RunGuarded("drag", [&] { accept = AcceptsDrop(drag->mimeData()); }, false);
        if (accept) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        bool done = false;
        RunGuarded("drop", [&] { done = DropAt(drop->position().toPoint(), drop->mimeData()); }, false);
        if (done) {
            // A copy is reported, so a source that deletes its rows after a move keeps them.
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    default:
        break;
    }
    return TBaseInstanceForm::eventFilter(watched, event);
}

void TLiquidCartwallForm::HandleMessage(const TMessageRef& message) {
    TBaseInstanceForm::HandleMessage(message);
    const std::string type = message->GetMessageType();
    if (type == "PAGELIST_CHANGE" && message->GetSender() == m_module->GetObjectID())
        RunGuarded("pages", [this] { UpdatePages(); }, false);
    else if (type == "PAGE_CHANGE" && m_page && message->GetSender() == m_page->GetObjectID())
        RunGuarded("page", [this] { UpdateItems(); }, false);
}

// showError is true for the menu commands that the user chose. Events and messages pass false: a
// drag move, for one, can fail many times in a row and would raise a dialog each time.
void TLiquidCartwallForm::RunGuarded(const char* where, const std::function<void()>& job,
                                     bool showError) {
    try {
        job();
    } catch (...) {
        LogWindowHandlerError(Instance(), "Free-layout cart wall", where);
        if (showError)
            HandleGuiException();
    }
}

} // namespace kestrova
