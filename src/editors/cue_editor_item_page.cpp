/*
 * Embeds the best registered cue editor in a page of the item editor and passes the page's calls
 * on to it. FormCreate must succeed before those calls, because they use the editor it creates.
 * Source control flows both ways: the editor asks for it through a callback, and the page hands it
 * over when it is set.
 */
#include "editors/cue_editor_item_page.h"

#include "core/contracts/factory.h"
#include "core/factory.h"
#include "editors/base_cue_editor_form.h"
#include "playout/source_control.h"

#include <QVBoxLayout>

namespace kestrova {

TCueEditorEditPlaylistItemPageForm::TCueEditorEditPlaylistItemPageForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseEditPlaylistItemPageForm(owner, instance) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

std::string TCueEditorEditPlaylistItemPageForm::GetClassDescription() { return _("Cue Editor"); }

bool TCueEditorEditPlaylistItemPageForm::SupportsItem(const TRef<IInterface>& item, const TRef<IInterface>&) {
    TRef<IPlaylistItem> playlistItem = Supports<IPlaylistItem>(item);
    // The null test comes first, so an object that is not a playlist item is turned down without a
    // call.
    return playlistItem && playlistItem->IsCueable();
}

void TCueEditorEditPlaylistItemPageForm::FormCreate() {
    TBaseEditPlaylistItemPageForm::FormCreate();
    auto formClass = Supports<IInstanceFormClass>(FindBestFactoryClass(Instance(), kCueEditorFormCategoryID));
    if (!formClass)
        throw Exception(_("No cue editor is registered."));
    m_editor = dynamic_cast<TBaseCueEditorForm*>(formClass->CreateForm(this, Instance()));
    // The cast gives null when the class creates something other than a cue editor, which is
    // reported like a missing class.
    if (!m_editor)
        throw Exception(_("No cue editor is registered."));
    m_editor->EmbedIn(this);
    layout()->addWidget(m_editor);
    m_editor->OnWantSourceControl = [this](TBaseCueEditorForm*, TRef<ISourceControl>& control) {
        control = Supports<ISourceControl>(WantSourceControl());
    };
}

void TCueEditorEditPlaylistItemPageForm::LoadItem() { m_editor->LoadCueData(Item()); }

void TCueEditorEditPlaylistItemPageForm::ClearItem() { m_editor->LoadCueData(nullptr); }

void TCueEditorEditPlaylistItemPageForm::SetSourceControl(const TRef<IInterface>& sourceControl) {
    TBaseEditPlaylistItemPageForm::SetSourceControl(sourceControl);
    m_editor->SetSourceControl(Supports<ISourceControl>(sourceControl));
}

void TCueEditorEditPlaylistItemPageForm::SourceControlReleased() { m_editor->ResetPosition(); }

} // namespace kestrova
