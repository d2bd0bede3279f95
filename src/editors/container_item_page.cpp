/*
 * Shows the playlist inside a container item as one page of an item editor. SupportsItem decides
 * whether the page applies, FormCreate builds the view, and LoadItem and ClearItem attach and
 * detach the container's playlist. FormCreate has to run before those two, since they use the view
 * it creates.
 */
#include "editors/container_item_page.h"

#include "core/contracts/playlist.h"
#include "core/contracts/playlist_item_kinds.h"
#include "gui/views/text_playlist_tree_view.h"

#include <QVBoxLayout>

namespace kestrova {

TContainerEditPlaylistItemPageForm::TContainerEditPlaylistItemPageForm(
    QWidget* owner, const TInstanceRef& instance)
    : TBaseEditPlaylistItemPageForm(owner, instance) {
    // FormCreate adds the view through layout(), which would be null without this.
    new QVBoxLayout(this);
}

std::string TContainerEditPlaylistItemPageForm::GetClassDescription() {
    return _("Container Content");
}

bool TContainerEditPlaylistItemPageForm::SupportsItem(const TRef<IInterface>& item,
                                                      const TRef<IInterface>&) {
    return SupportsIntf<IContainerPlaylistItem>(item) &&
           !SupportsIntf<IRegionContainerPlaylistItem>(item);
}

void TContainerEditPlaylistItemPageForm::FormCreate() {
    TBaseEditPlaylistItemPageForm::FormCreate();
    m_view = new TTextPlaylistTreeView(this, Instance());
    m_view->setObjectName("ContainerContentView");
    layout()->addWidget(m_view);
    SetContentViewColumns(*m_view);
}

void TContainerEditPlaylistItemPageForm::LoadItem() {
    if (auto container = Supports<IContainerPlaylistItem>(Item()))
        m_view->SetList(TRef<IBaseList>(container->GetPlaylist().get()));
}

void TContainerEditPlaylistItemPageForm::ClearItem() { m_view->SetList(nullptr); }

} // namespace kestrova
