// Fuzz entries of the playlist files: the program's own (.kvp, the playlist of a desktop file)
// and the foreign lists a station receives from other tools (M3U, CUE sheets, Zillenbiller,
// DigAS and Powergold files).

#include "core/contracts/playlist.h"
#include "core/exceptions.h"
#include "fuzz_targets.h"
#include "fuzz_world.h"
#include "playlist/cue_data/cue_sheet_reader.h"
#include "playlist/kvd_storage.h"
#include "playlist/kvp_storage.h"
#include "playlist/storage/digas_playlist_importer.h"
#include "playlist/storage/m3u_playlist_importer.h"
#include "playlist/storage/powergold_playlist_importer.h"
#include "playlist/storage/zillenbiller_playlist_importer.h"

#include <filesystem>
#include <string_view>

namespace kestrova::fuzz {

namespace {

// A playlist that loaded is saved, loaded and saved again: the two saves must be the same bytes,
// or a save changes what the station sees after the next start.
void FuzzExpectStableSave(const TRef<IPlaylist>& playlist, const std::string& kind) {
    const std::string first = FuzzFile("saved-1.kvp"), second = FuzzFile("saved-2.kvp");
    playlist->SaveToFile(first);
    TRef<IPlaylist> reloaded = FuzzFactory().CreatePlaylist();
    try {
        reloaded->LoadFromFile(first);
    } catch (const Exception& error) {
        FuzzFailure(kind + ": a saved playlist does not load again: " + error.what());
    }
    reloaded->SaveToFile(second);
    if (reloaded->GetCount() != playlist->GetCount())
        FuzzFailure(kind + ": a saved playlist reloads with another number of items");
    for (int32_t i = 0; i < playlist->GetCount(); ++i) {
        const TRef<IPlaylistItem> before = playlist->GetItem(i), after = reloaded->GetItem(i);
        if (after->GetTitle() != before->GetTitle() ||
            !FuzzSameTime(after->GetDuration(), before->GetDuration()))
            FuzzFailure(kind + ": item " + std::to_string(i) + " reloads as \"" +
                        after->GetTitle() + "\" of " + std::to_string(after->GetDuration()) +
                        " s, saved as \"" + before->GetTitle() + "\" of " +
                        std::to_string(before->GetDuration()) + " s");
    }
    if (ReadFuzzFile(first) != ReadFuzzFile(second))
        FuzzFailure(kind + ": the second save differs from the first:\n" + ReadFuzzFile(first) +
                    "\n---\n" + ReadFuzzFile(second));
}

template <class TImporter>
TRef<IPlaylist> FuzzImport(const std::string& fileName, const TRef<IDatabase>& reference = nullptr) {
    return New<TImporter>(FuzzInstance())->LoadPlaylist(fileName, reference, nullptr);
}

} // namespace

int FuzzKvpPlaylist(const uint8_t* data, size_t size) {
    const std::string file = WriteFuzzFile("input.kvp", data, size);
    TRef<IPlaylist> playlist = FuzzFactory().CreatePlaylist();
    try {
        playlist->LoadFromFile(file);
    } catch (const Exception&) {
        return 0; // refused with a message: what a damaged file should get
    }
    FuzzExpectStableSave(playlist, "kvp");
    return 0;
}

int FuzzDesktopPlaylist(const uint8_t* data, size_t size) {
    const std::string file = WriteFuzzFile("input.kvd", data, size);
    TRef<IPlaylist> playlist;
    try {
        playlist = FuzzImport<TKVDPlaylistImporter>(file);
    } catch (const Exception&) {
        return 0;
    }
    FuzzExpectStableSave(playlist, "kvd");
    return 0;
}

int FuzzM3U(const uint8_t* data, size_t size) {
    const std::string file = WriteFuzzFile("list/input.m3u", data, size);
    try {
        FuzzImport<TM3UPlaylistImporter>(file);
    } catch (const Exception&) {
    }
    return 0;
}

int FuzzCueSheet(const uint8_t* data, size_t size) {
    const std::string file = WriteFuzzFile("input.cue", data, size);
    try {
        ReadCueSheetTracks(FuzzInstance(), file);
    } catch (const Exception&) {
    }
    return 0;
}

// The music list, and after a form feed the commercial list beside it.
int FuzzZillenbiller(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\f');
    const std::string file = WriteFuzzFile("input.pl1", std::string(input.substr(0, split)));
    std::error_code ignored;
    std::filesystem::remove(FuzzFile("input.sa1"), ignored);
    if (split != std::string_view::npos)
        WriteFuzzFile("input.sa1", std::string(input.substr(split + 1)));
    try {
        FuzzImport<TZillenbillerPlaylistImporter>(file);
    } catch (const Exception&) {
    }
    return 0;
}

int FuzzDigAS(const uint8_t* data, size_t size) {
    const std::string file = WriteFuzzFile("show/input.xml", data, size);
    try {
        FuzzImport<TDigASPlaylistImporter>(file);
    } catch (const Exception&) {
    }
    return 0;
}

int FuzzPowergold(const uint8_t* data, size_t size) {
    const std::string file = WriteFuzzFile("input.ptm", data, size);
    try {
        FuzzImport<TPowergoldPlaylistImporter>(file, FuzzDatabase());
    } catch (const Exception&) {
    }
    return 0;
}

} // namespace kestrova::fuzz
