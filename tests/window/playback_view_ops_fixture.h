#pragma once
// The playlist view's operations world: playlist 1 holds A, B, a container E of E1 and E2
// (expanded), C and D, on the playout playlist of the view tests (two players on the test
// device, the manual clock); the item dialog's windows are closed after each test.

#include "core/client_list.h"
#include "editors/edit_playlist_item_form.h"
#include "core/factory_class_adapter.h"
#include "playlist/container_playlist_item.h"
#include "playlist/file_playlist_item.h"
#include "playlist/file_types/audio_file_types_module.h"
#include "playlist/file_types/bass_file_type_handler.h"
#include "playlist/silence_playlist_item.h"
#include "playout/event_list.h"
#include "playback_view_fixture.h"
#include "support/stub_engine.h"

#include <QItemSelectionModel>

#include <functional>

namespace kestrova::test {

// An engine that reports a number of playlists, for the views' names.
class TPlaybackOpsEngine final : public TStubEngine {
public:
    explicit TPlaybackOpsEngine(int32_t count) : m_count(count) {}
    int32_t GetPlaybackControlCount() override { return m_count; }

private:
    int32_t m_count;
};

class PlaybackViewOpsFixture : public PlaybackViewFixture {
protected:
    void RegisterCreators(TFactory& target) override {
        PlaybackViewFixture::RegisterCreators(target);
        target.InstallCreators([](TStandardCreators& creators) { InstallEventListCreators(creators); });
    }
    void SetUp() override {
        PlaybackViewFixture::SetUp();
        // Copies go through XML: the factory knows the item classes the tests copy.
        for (const TInstanceObjectClass* itemClass :
             {&TSilencePlaylistItem::Class(), &TContainerPlaylistItem::Class(),
              &TFilePlaylistItem::Class()})
            factory->RegisterClass(IPlaylistItem::IID, GetFactoryClass(*itemClass), 0);
        // Files pasted or checked become file items through the audio file types.
        New<TAudioFileTypesModule>(Inst())->Initialize();
        factory->RegisterClass(IFileTypeHandler::IID,
                               TBaseFileTypeHandler::FactoryClassOf<TBassFileTypeHandler>(), 0);
    }
    void TearDown() override {
        instance->SetClients(nullptr);
        const std::vector<TEditPlaylistItemForm*> open = TEditPlaylistItemForm::OpenDialogs();
        for (TEditPlaylistItemForm* form : open)
            delete form;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PlaybackViewFixture::TearDown();
    }

    // The instance's engine reports count playlists.
    void UseEngineWith(int32_t count) {
        auto clients = MakeRef<TClientList>();
        clients->AddStrong(
            TRef<IInterface>(static_cast<IEngine*>(MakeRef<TPlaybackOpsEngine>(count).get())));
        instance->SetClients(TRef<IClientList>(clients.get()));
    }

    TRef<IPlaylistItem> Titled(const std::string& title, TTimeValue seconds = 30) {
        TRef<IPlaylistItem> item = Silence(seconds);
        item->SetTitle(title);
        return item;
    }

    // A, B, E (E1, E2), C, D in playlist 1, shown expanded.
    TPlaybackTreeView& MakeOpsWorld(const std::string& settings = "") {
        Make("[Playlist0]\nPrebufferCount=0\n" + settings);
        for (const char* title : {"A", "B"})
            control->Add(IBaseList::TItem(Titled(title).get()));
        TRef<IContainerPlaylistItem> container = factory->CreateContainerPlaylistItem();
        container->SetTitle("E");
        container->GetPlaylist()->Add(IBaseList::TItem(Titled("E1").get()));
        container->GetPlaylist()->Add(IBaseList::TItem(Titled("E2").get()));
        control->Add(IBaseList::TItem(static_cast<IPlaylistItem*>(container.get())));
        for (const char* title : {"C", "D"})
            control->Add(IBaseList::TItem(Titled(title).get()));
        clock.WaitUntilSettled();
        TPlaybackTreeView& view = View();
        view.SetGUIOptions(view.GUIOptions() | TPlaylistGUIOptions{plgoExpandContainers});
        Settle();
        return view;
    }

    // The row showing the item titled so, at any depth; null when none does.
    static TListNode* RowTitled(TPlaybackTreeView& view, const std::string& title,
                                TListNode* parent = nullptr) {
        if (!parent)
            parent = view.Model().Root();
        for (auto& row : parent->children) {
            if (row->kind == kNodeKindItem && Supports<IPlaylistItem>(row->item)->GetTitle() == title)
                return row.get();
            if (TListNode* below = RowTitled(view, title, row.get()))
                return below;
        }
        return nullptr;
    }
    // Focuses the first row and selects all of them; none clears focus and selection.
    static void Select(TPlaybackTreeView& view, const std::vector<std::string>& titles) {
        view.selectionModel()->clear();
        // The current row is set last, so the first one named ends up focused.
        for (size_t i = titles.size(); i-- > 0;) {
            const QModelIndex index = view.Model().IndexOf(RowTitled(view, titles[i]));
            view.selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    static std::string FocusedTitle(TPlaybackTreeView& view) {
        const TRef<IPlaylistItem> item = view.GetFocusedItem();
        return item ? item->GetTitle() : "";
    }
    static std::vector<std::string> SelectedTitles(TPlaybackTreeView& view) {
        std::vector<std::string> titles;
        TRef<IPlaylist> selected = view.GetSelectedItems();
        for (int32_t i = 0; i < selected->GetCount(); ++i)
            titles.push_back(selected->GetItem(i)->GetTitle());
        return titles;
    }
    std::vector<std::string> PlaylistTitles() {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < control->GetCount(); ++i)
            titles.push_back(control->GetItem(i)->GetTitle());
        return titles;
    }
    TPlaylistItemState StateOfTitled(const std::string& title) {
        for (int32_t i = 0; i < control->GetCount(); ++i)
            if (control->GetItem(i)->GetTitle() == title)
                return StateOf(i);
        ADD_FAILURE() << "no item " << title;
        return pisNormal;
    }
    TRef<IPlaylistItem> ItemTitled(const std::string& title) {
        for (int32_t i = 0; i < control->GetCount(); ++i)
            if (control->GetItem(i)->GetTitle() == title)
                return control->GetItem(i);
        return nullptr;
    }

    void Command(const std::string& text) {
        remotes->ExecuteCommand(text);
        Settle();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

} // namespace kestrova::test
