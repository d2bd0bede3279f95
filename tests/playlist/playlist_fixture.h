#pragma once
// The playlist tests' world: item classes registered as the item library will ("File" and a
// cueable kind), the playlist creators, the three own file filters, and a file import that makes
// a "File" item titled after the file's name.

#include "core/dummy_progress_indicator.h"
#include "core/paths.h"
#include "playlist/kvd_storage.h"
#include "playlist/kvp_storage.h"
#include "playlist/playlist.h"
#include "playlist/playlist_registration.h"
#include "playlist_test_support.h"

#include <string>
#include <vector>

namespace kestrova::test {

// Stands in for the file item until it exists; a title "broken" fails the error check.
class TFixtureFileItem : public TPlaylistItem, public virtual IFilePlaylistItem {
    KESTROVA_CLASS(TFixtureFileItem)
public:
    using TPlaylistItem::TPlaylistItem;
    static std::string GetClassID() { return "File"; }
    bool ErrorCheck() override { return GetTitle() != "broken"; }
    std::string GetFilename() override { return {}; }
    std::string GetFileTagData(const std::string&) override { return {}; }
    void SetFilename(const std::string&) override {}
    TRef<IStream> GetFileData() override { return {}; }
    void SetFileData(const TRef<IStream>&) override {}
    bool LoadKMD() override { return false; }
    void SaveKMD() override {}
    TCuePositionTypes UpdateTilde() override { return {}; }
    TRef<IFileTypeHandler> GetFileTypeHandler() override { return {}; }
    TRef<IStream> CreateFileStream() override { return {}; }
};
inline KESTROVA_CLASS_IMPL(TFixtureFileItem)

    // An item whose position can be cued.
    class TCueableItem : public TPlaylistItem {
    KESTROVA_CLASS(TCueableItem)
public:
    using TPlaylistItem::TPlaylistItem;
    static std::string GetClassID() { return "Cueable"; }
    TPlaylistItemCapabilities GetCapabilities() override { return {picPlayable, picCueable}; }
};
inline KESTROVA_CLASS_IMPL(TCueableItem)

    // Records what a long operation reports.
    class TRecordingProgress final : public TRefCounted,
                                     public IProgressIndicator {
public:
    void StartProgress() override { calls.push_back("StartProgress"); }
    void StopProgress() override { calls.push_back("StopProgress"); }
    void SetMax(int32_t v) override { calls.push_back("SetMax(" + std::to_string(v) + ")"); }
    void SetPosition(int32_t) override {}
    void StepIt() override {
        calls.push_back("StepIt");
        if (++steps == cancelAfterSteps)
            canceled = true;
    }
    void SetTitle(const std::string&) override {}
    void SetCurrentItem(const std::string&) override {}
    TSkipRetryAbort SkipRetryAbort(const std::string&) override { return srtSkip; }
    void Cancel() override { canceled = true; }
    bool WasCanceled() override { return canceled; }
    TRef<IProgressIndicator> CreateSubIndicator() override { return nullptr; }

    std::vector<std::string> calls;
    int steps = 0;
    int cancelAfterSteps = -1;
    bool canceled = false;
};

class TPlaylistLibraryFixture : public TPlaylistFixture {
protected:
    void SetUp() override {
        TPlaylistFixture::SetUp();
        factory->RegisterClass(IPlaylistItem::IID, GetFactoryClass(TFixtureFileItem::Class()), 0);
        factory->RegisterClass(IPlaylistItem::IID, GetFactoryClass(TCueableItem::Class()), 0);
        RegisterPlaylistCreators(*factory);
        factory->InstallCreators([](TStandardCreators& creators) {
            creators.CreateFilePlaylistItem = [](const TInstanceRef& i, IFactory&,
                                                 const std::string& name, TFileImportTasks) {
                auto item = New<TFixtureFileItem>(i);
                item->SetTitle(ExtractFileBaseName(name));
                return TRef<IFilePlaylistItem>(item.get());
            };
        });
        factory->RegisterClass(IPlaylistImporter::IID, TKVPPlaylistImporter::FactoryClass(), 0);
        factory->RegisterClass(IPlaylistExporter::IID, TKVPPlaylistExporter::FactoryClass(), 0);
        factory->RegisterClass(IPlaylistImporter::IID, TKVDPlaylistImporter::FactoryClass(), 0);
    }

    TRef<TPlaylist> NewPlaylist() { return New<TPlaylist>(Inst()); }
    TRef<IPlaylistItem> FileItem(const std::string& title) {
        auto item = New<TFixtureFileItem>(Inst());
        item->SetTitle(title);
        return TRef<IPlaylistItem>(item.get());
    }
    // Adds items titled as given.
    void AddItems(TPlaylist& playlist, const std::vector<std::string>& titles) {
        for (const auto& title : titles)
            playlist.Add(IBaseList::TItem(FileItem(title).get()));
    }
    static std::vector<std::string> Titles(IPlaylist& playlist) {
        std::vector<std::string> titles;
        for (int32_t i = 0; i < playlist.GetCount(); ++i)
            titles.push_back(playlist.GetItem(i)->GetTitle());
        return titles;
    }
    // Saves playlist as first.kvp in the folder, loads that into a new playlist and saves it as
    // second.kvp; the loaded playlist.
    TRef<TPlaylist> SaveLoadAndSaveAgain(IPlaylist& playlist) {
        playlist.SaveToFile(folder.File("first.kvp"));
        auto reloaded = NewPlaylist();
        reloaded->LoadFromFile(folder.File("first.kvp"));
        reloaded->SaveToFile(folder.File("second.kvp"));
        return reloaded;
    }
    static std::string Data(const std::string& name) {
        return std::string(KESTROVA_TEST_DATA_DIR) + "/" + name;
    }
    // The text of the exception fn raises; "" when it raises none.
    template <class F> static std::string ErrorOf(F&& fn) {
        try {
            fn();
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }

    TTempFolder folder;
};

} // namespace kestrova::test
