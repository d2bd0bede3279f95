/*
 * Builds a playlist from the lines of a scheduler file by looking up each song ID in a database.
 * LoadPlaylist picks the database through SongDatabase, matches each line against one pattern and
 * adds one item per match, a dummy carrying the error text where the lookup fails. The first item
 * of each run of lines with the same hour is fixed to the full hour.
 */
#include "playlist/storage/powergold_playlist_importer.h"

#include "core/contracts/database.h"
#include "core/contracts/factory.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/dummy_progress_indicator.h"
#include "core/kestrova_reg_expr.h"
#include "core/text_file.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TPowergoldPlaylistImporter)

namespace {

// Group 1 is the hour, group 2 the song ID: "14:03:20 10457" gives "14" and "10457". Minutes and
// seconds must be present but are not captured.
constexpr const char* kEntryPattern = R"((\d\d):\d\d:\d\d\s+(\d+))";

TRef<IDatabase> SongDatabase(const TInstanceRef& instance, const TRef<IDatabase>& reference) {
    if (reference)
        return reference;
    TRef<IDatabaseList> databases = instance->GetDatabases();
    if (!databases || databases->GetCount() == 0)
        throw EMessage(_("Database not available."));
    return databases->GetItem(0);
}

} // namespace

std::string TPowergoldPlaylistImporter::GetClassDescription() {
    return _("Powergold Automation File Import");
}

bool TPowergoldPlaylistImporter::SupportsExtension(const std::string& iExtension) {
    return ExtensionIsOneOf(iExtension, {"PTM"});
}

TRef<IStrings> TPowergoldPlaylistImporter::GetFileFilter() {
    TRef<IStrings> filter = TBaseFileStorage::GetFileFilter();
    AddFilterEntry(filter, _("Powergold Automation File"), "*.ptm");
    return filter;
}

TRef<IPlaylist>
TPowergoldPlaylistImporter::LoadPlaylist(const std::string& iFilename,
                                         const TRef<IDatabase>& iReferenceDatabase,
                                         const TRef<IProgressIndicator>& iProgressIndicator) {
    TRef<IProgressIndicator> progress = iProgressIndicator;
    if (!progress)
        progress = TRef<IProgressIndicator>(new TDummyProgressIndicator());
    TRef<IDatabase> database = SongDatabase(Instance(), iReferenceDatabase);
    TRef<IDBConnection> connection = Supports<IDBConnection>(database);
    // True only when there is a connection, so the loop can use connection without testing it
    // again.
    const bool externalIDs = connection && connection->GetOptions().Contains(dboUseExternalIDs);
    IFactory& factory = *Instance()->GetFactory();

    TRef<IPlaylist> playlist = factory.CreatePlaylist();
    const std::vector<std::string> lines = ReadTextFileLines(iFilename);
    progress->SetMax(static_cast<int32_t>(lines.size()));
    progress->StartProgress();
    TKestrovaRegExpr entry(kEntryPattern);
    // No two-digit hour equals -1, so the first entry counts as a change of hour.
    int lastHour = -1;
    for (const std::string& line : lines) {
        entry.SetInputString(line);
        if (!entry.Exec())
            continue;
        const std::string id = entry.Match(2);
        TRef<IPlaylistItem> item;
        try {
            item = externalIDs ? connection->CreatePlaylistItemEx(id, true)
                               : database->CreatePlaylistItem(id);
        } catch (const std::exception& error) {
            TRef<IDummyPlaylistItem> failed = factory.CreateDummyPlaylistItem();
            failed->SetTitle(error.what());
            failed->GetArtists()->Add(_("Error"));
            // The error item takes the song's place and goes through the same steps below, so an
            // hour that starts with a failed song still gets its fixed time.
            item = TRef<IPlaylistItem>(failed.get());
        }
        playlist->Add(IBaseList::TItem(item.get()));
        const int hour = std::stoi(entry.Match(1));
        // Entries at 13:58, 14:02 and 14:06 fix the first item to 13:00 and the second to 14:00;
        // the third follows on. The planned minutes are not used.
        if (hour != lastHour) {
            TDateTime fixTime;
            // The pattern also lets hours such as 27 through. Where no time can be made of them,
            // the item stays in the list without a fixed time.
            if (TryEncodeTime(hour, 0, 0, 0, fixTime)) {
                item->SetTiming(timHard);
                item->SetFixTime(fixTime);
            }
            lastHour = hour;
        }
        progress->SetCurrentItem(item->GetTitle());
        // Steps let a progress window handle pending events.
        progress->StepIt();
        // Checked after the item was added, so the current song is kept, and the loop is left by
        // break so that StopProgress still runs.
        if (progress->WasCanceled())
            break;
    }
    progress->StopProgress();
    return playlist;
}

} // namespace kestrova
