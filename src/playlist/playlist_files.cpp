// Loading and saving a playlist through the filters of its file's extension, and inserting
// files and folders.

#include "core/contracts/factory.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/strings_adapter.h"
#include "core/translate.h"
#include "playlist/file_storage.h"
#include "playlist/playlist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace kestrova {

namespace {

// Cuts off the leading dot, so "mix.ext" gives "ext". A name without an extension gives an empty
// string; it is returned as it is because substr(1) on an empty string would throw.
std::string ExtensionWithoutDot(const std::string& filename) {
    std::string extension = ExtractFileExt(filename);
    return extension.empty() ? extension : extension.substr(1);
}

// Makes the filter object and asks it for the interface T. The result is never null: a class
// registered for T whose object does not support it raises here, so the callers use the filter
// without a check.
template <class T>
TRef<T> CreateFilter(const TInstanceRef& instance, IFileStorageClass& filterClass) {
    auto filter = Supports<T>(filterClass.CreateInstance(instance));
    if (!filter)
        throw EIntfCastError(_("Interface not supported"));
    return filter;
}

// Turns a missing factory into an exception, so that InsertFile can work with a plain reference.
// The reference is borrowed from the instance and must not be kept.
IFactory& FactoryOf(const TInstanceRef& instance) {
    IFactory* factory = instance->GetFactory();
    if (!factory)
        throw ELogicError("The instance has no factory");
    return *factory;
}

// stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined counts as a file and is left for InsertFile to deal with.
bool IsFolder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

void TPlaylist::LoadFromFile(const std::string& iFilename) {
    LoadFromFileEx(iFilename, nullptr, nullptr);
}

// A failing file leaves this playlist as it was: an importer that can load in place does so all
// or nothing; any other reads into a playlist of its own, which then replaces the content.
void TPlaylist::LoadFromFileEx(S iFilename, const TRef<IDatabase>& iReferenceDatabase,
                               const TRef<IProgressIndicator>& iProgressIndicator) {
    try {
        TRef<IFileStorageClass> importerClass = FindFileStorageClass(
            Instance(), IPlaylistImporter::IID, ExtensionWithoutDot(iFilename));
        if (!importerClass)
            throw EMessage(Format(_("Unknown file extension: %s"), ExtractFileExt(iFilename)));
        auto importer = CreateFilter<IPlaylistImporter>(Instance(), *importerClass);
        if (auto inPlace = Supports<IPlaylistInPlaceImporter>(importer)) {
            inPlace->LoadPlaylistInto(TRef<IPlaylist>(this), iFilename, iReferenceDatabase,
                                      iProgressIndicator);
            return;
        }
        TRef<IPlaylist> loaded =
            importer->LoadPlaylist(iFilename, iReferenceDatabase, iProgressIndicator);
        // Reached only when the importer has returned a complete playlist; an exception from
        // LoadPlaylist skips it and the old content stays.
        Assign(TRef<IBaseList>(loaded.get()));
    } catch (const std::exception& error) {
        // Whatever derives from std::exception leaves as a plain Exception with the prefix and the
        // old text. Callers cannot tell an unknown extension from a read error by type.
        throw Exception(Format(_("Error loading playlist: %s"), error.what()));
    }
}

// An exporter that may change what it is given gets a copy, so whatever it does leaves this
// playlist unchanged; one that only reads gets the playlist itself.
void TPlaylist::SaveToFile(const std::string& iFilename) {
    try {
        TRef<IFileStorageClass> exporterClass = FindFileStorageClass(
            Instance(), IPlaylistExporter::IID, ExtensionWithoutDot(iFilename));
        if (!exporterClass)
            throw EMessage(_("Unknown file extension."));
        auto exporter = CreateFilter<IPlaylistExporter>(Instance(), *exporterClass);
        TRef<IPlaylist> exported(this);
        if (!Supports<IReadOnlyPlaylistExporter>(exporter))
            exported = Supports<IPlaylist>(Clone(true));
        exporter->SavePlaylist(exported, iFilename,
                               TRef<IProgressIndicator>(new TDummyProgressIndicator()));
    } catch (const std::exception& error) {
        throw Exception(Format(_("Error saving playlist: %s"), error.what()));
    }
}

// Returns how many entries went in, which InsertFilesEx needs to place the next file: a playlist
// file with 12 entries returns 12, an empty one 0, and any file without an importer is one item
// and returns 1.
int32_t TPlaylist::InsertFile(int32_t iIndex, S iFilename, TFileImportTasks iTasks) {
    IFactory& factory = FactoryOf(Instance());
    TUpdateBracket bracket(this);
    if (FindFileStorageClass(Instance(), IPlaylistImporter::IID, ExtensionWithoutDot(iFilename))) {
        // The file is read into a playlist of its own first, so one that fails to load has
        // inserted nothing here.
        TRef<IPlaylist> playlist = factory.CreatePlaylist();
        playlist->LoadFromFile(iFilename);
        const int32_t count = playlist->GetCount();
        InsertList(iIndex, TRef<IBaseList>(playlist.get()), true);
        return count;
    }
    TRef<IPlaylistItem> item = factory.CreatePlaylistItemFromFile(iFilename, iTasks);
    Insert(iIndex, TItem(item.get()));
    return 1;
}

// Folders reach their subfolders through InsertFiles, so a link back up would recurse without
// end: the folders on the way down are kept by device and inode, and depth is limited.
int32_t TPlaylist::InsertDirectory(int32_t iIndex, S iDirectory, TFileImportTasks iTasks) {
    TUpdateBracket bracket(this);
    struct stat info {};
    if (stat(iDirectory.c_str(), &info) != 0)
        throw EInOutError(Format(_("Cannot open folder %s"), iDirectory));
    // Device and inode identify the folder itself, whatever path led to it; comparing paths would
    // miss a link.
    const std::pair<uint64_t, uint64_t> key(info.st_dev, info.st_ino);
    // Only folders still open on the way down count. If /m/a and /m/b both link to one folder
    // outside /m, it is inserted twice without complaint, but /m/a/up linking back to /m finds the
    // key of /m and raises.
    if (m_foldersBeingInserted.size() >= kMaxFolderDepth ||
        std::find(m_foldersBeingInserted.begin(), m_foldersBeingInserted.end(), key) !=
            m_foldersBeingInserted.end())
        throw EMessage(Format(_("Folder loop at %s"), iDirectory));

    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(iDirectory.c_str()), &closedir);
    if (!folder)
        throw EInOutError(Format(_("Cannot open folder %s"), iDirectory));
    TRef<IStrings> entries = TStringsAdapter::Create();
    // readdir returns names in no dependable order; the sorted list gives the entries a repeatable
    // one.
    entries->SetSorted(true);
    const std::string prefix =
        !iDirectory.empty() && iDirectory.back() == '/' ? iDirectory : iDirectory + "/";
    while (const dirent* entry = readdir(folder.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            entries->Add(prefix + name);
    }
    // Closed before going down, so that nested folders do not each hold a directory handle while
    // their subfolders are read.
    folder.reset();

    // Pushed only after the checks and the reading, so an exception from those has nothing to take
    // back. From here on both ways out must pop the key, or a later insert of the same folder
    // would be refused as a loop.
    m_foldersBeingInserted.push_back(key);
    try {
        int32_t count = InsertFiles(iIndex, entries, iTasks);
        m_foldersBeingInserted.pop_back();
        return count;
    } catch (...) {
        m_foldersBeingInserted.pop_back();
        throw;
    }
}

int32_t TPlaylist::InsertFiles(int32_t iIndex, const TRef<IStrings>& iFiles,
                               TFileImportTasks iTasks) {
    // InsertDirectory comes through here too, so the caller's indicator sees a whole folder as one
    // step, and a cancel takes effect only when that folder is done.
    return InsertFilesEx(iIndex, iFiles, iTasks,
                         TRef<IProgressIndicator>(new TDummyProgressIndicator()));
}

int32_t TPlaylist::InsertFilesEx(int32_t iIndex, const TRef<IStrings>& iFiles,
                                 TFileImportTasks iTasks,
                                 const TRef<IProgressIndicator>& iProgressIndicator) {
    // Works on a copy, so that count and the indexes stay valid if the caller's list changes
    // during the insert.
    TRef<IStrings> files = iFiles->Clone();
    const int32_t count = files->GetCount();
    iProgressIndicator->SetMax(count);
    iProgressIndicator->StartProgress();
    int32_t inserted = 0;
    try {
        TUpdateBracket bracket(this);
        // Each path goes behind what the earlier ones added. Inserting at 5 a playlist file of 3
        // entries and then a song puts the entries at 5 to 7 and the song at 5 + 3 = 8, and
        // returns 4.
        for (int32_t i = 0; i < count; ++i) {
            const std::string path = files->GetItem(i);
            iProgressIndicator->SetCurrentItem(path);
            if (IsFolder(path))
                inserted += InsertDirectory(iIndex + inserted, path, iTasks);
            else
                inserted += InsertFile(iIndex + inserted, path, iTasks);
            iProgressIndicator->StepIt();
            // Canceling is no error: what was inserted so far stays and is counted in the result.
            if (iProgressIndicator->WasCanceled())
                break;
        }
    } catch (...) {
        iProgressIndicator->StopProgress();
        throw;
    }
    iProgressIndicator->StopProgress();
    return inserted;
}

} // namespace kestrova
