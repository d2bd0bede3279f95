/*
 * Shows the content of one region of a container item at a time and edits the item's auto-fill
 * method. Loading, clearing and switching tabs all end in tcRegionContainerChange, which looks up
 * the chosen region's content and gives it to the view, or gives it null. Only the auto-fill
 * method waits for SaveItem.
 */
#include "gui/itempages/region_container_page.h"

#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/enum_names.h"
#include "gui/qt_text.h"
#include "gui/views/text_playlist_tree_view.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>

namespace kestrova {

TRegionContainerEditPlaylistItemPageForm::TRegionContainerEditPlaylistItemPageForm(
    QWidget* owner, const TInstanceRef& instance)
    : TBaseEditPlaylistItemPageForm(owner, instance) {
    auto* layout = new QVBoxLayout(this);
    tcRegionContainer = new QTabBar(this);
    tcRegionContainer->setObjectName("tcRegionContainer");
    tcRegionContainer->setExpanding(false);
    layout->addWidget(tcRegionContainer);
    gbOptions = new QGroupBox(ToQString(_("Options")), this);
    auto* options = new QHBoxLayout(gbOptions);
    Label1 = new QLabel(ToQString(_("Auto fill method:")), gbOptions);
    cbAutoFillMethod = new QComboBox(gbOptions);
    cbAutoFillMethod->setObjectName("cbAutoFillMethod");
    options->addWidget(Label1);
    options->addWidget(cbAutoFillMethod, 1);
    layout->addWidget(gbOptions);
}

std::string TRegionContainerEditPlaylistItemPageForm::GetClassDescription() {
    return _("Region Content");
}

bool TRegionContainerEditPlaylistItemPageForm::SupportsItem(const TRef<IInterface>& item,
                                                            const TRef<IInterface>&) {
    return SupportsIntf<IRegionContainerPlaylistItem>(item);
}

void TRegionContainerEditPlaylistItemPageForm::FormCreate() {
    TBaseEditPlaylistItemPageForm::FormCreate();
    m_view = new TTextPlaylistTreeView(this, Instance());
    m_view->setObjectName("RegionContentView");
    // The cast holds because the constructor installed a QVBoxLayout. Index 1 puts the view
    // between the tab bar and the options box, and the stretch factor gives it the spare height.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, m_view, 1);
    SetContentViewColumns(*m_view);
    // Tab T stands for region T + 1: "Common" (region 0) has no content of its own.
    if (TRef<IStrings> regions = Instance()->GetRegions())
        for (int32_t region = 1; region < regions->GetCount(); ++region)
            tcRegionContainer->addTab(ToQString(regions->GetItem(region)));
    // LoadItem and SaveItem cast between the enum value and the combo box index, so the entries
    // must follow the enum's numeric order without gaps.
    for (TAutoFillMethod method : {afmNone, afmSilence})
        cbAutoFillMethod->addItem(ToQString(AutoFillMethodCaption(method)));
    // Connected after the tabs are added, because the first addTab selects that tab and would
    // already emit currentChanged.
    connect(tcRegionContainer, &QTabBar::currentChanged, this, [this] { tcRegionContainerChange(); });
}

void TRegionContainerEditPlaylistItemPageForm::LoadItem() {
    TBaseEditPlaylistItemPageForm::LoadItem();
    if (auto container = Supports<IRegionContainerPlaylistItem>(Item()))
        cbAutoFillMethod->setCurrentIndex(static_cast<int>(container->GetAutoFillMethod()));
    // Called directly: loading an item doesn't change the current tab, so no signal would refresh
    // the view.
    tcRegionContainerChange();
}

void TRegionContainerEditPlaylistItemPageForm::ClearItem() {
    TBaseEditPlaylistItemPageForm::ClearItem();
    // DetachItem has already cleared the item, so this takes the null branch and the view drops
    // the old list.
    tcRegionContainerChange();
}

void TRegionContainerEditPlaylistItemPageForm::SaveItem() {
    TBaseEditPlaylistItemPageForm::SaveItem();
    // currentIndex is -1 when nothing is selected; std::max turns that into method 0 instead of
    // casting a negative value.
    if (auto container = Supports<IRegionContainerPlaylistItem>(Item()))
        container->SetAutoFillMethod(
            static_cast<TAutoFillMethod>(std::max(0, cbAutoFillMethod->currentIndex())));
}

void TRegionContainerEditPlaylistItemPageForm::tcRegionContainerChange() {
    auto container = Supports<IRegionContainerPlaylistItem>(Item());
    const int tab = tcRegionContainer->currentIndex();
    // With regions "Common", "North" and "South" there are two tabs: tab 0 shows region 1 and tab
    // 1 shows region 2. Without tabs the index is -1, which must not reach GetContent, as it would
    // ask for region 0.
    if (container && tab >= 0)
        m_view->SetList(TRef<IBaseList>(container->GetContent(static_cast<TRegion>(tab + 1)).get()));
    else
        m_view->SetList(nullptr);
}

} // namespace kestrova
