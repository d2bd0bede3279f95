/*
 * Turns a file name into a playlist item by trying sources in a fixed order. A database hit
 * returns at once; otherwise a new item is filled from its name, and a sidecar that loads ends the
 * import there. Only then does ReadFromFile go to the file itself, where later steps build on
 * earlier ones, such as cues that need the duration.
 */
#include "playlist/file_import.h"

#include "core/contracts/auto_cue_engine.h"
#include "core/contracts/database.h"
#include "core/file_name_rules.h"
#include "core/observable.h"
#include "core/paths.h"
#include "core/translate.h"
#include "playlist/file_playlist_item.h"
#include "playlist/file_types/base_file_type_handler.h"

#include <filesystem>

namespace kestrova {

namespace {

// Asks the databases in list order and takes the first file item found. Databases without
// dcReverseLookup are passed over, and null means no hit.
TRef<IFilePlaylistItem> LookUpInDatabases(const TInstanceRef& instance, const std::string& name) {
    TRef<IDatabaseList> databases = instance->GetDatabases();
    if (!databases)
        return nullptr;
    for (int32_t i = 0; i < databases->GetCount(); ++i) {
        TRef<IDatabase> database = databases->GetItem(i);
        if (!database || !database->GetCapabilities().Contains(dcReverseLookup))
            continue;
        if (auto item = Supports<IFilePlaylistItem>(database->ReverseLookup(name)))
            return item;
    }
    return nullptr;
}

void RunAutoCue(const TInstanceRef& instance, IFactory& factory, const TRef<IFilePlaylistItem>& item, TCuePositionTypes types) {
    if (types.Empty() || !item->GetCapabilities().Contains(picAutoCue))
        return;
    // The first registered engine class does the work; with none registered, nothing happens.
    const TFactoryClassList classes = factory.GetClasses(IAutoCueEngine::IID);
    if (classes.empty())
        return;
    if (auto engine = Supports<IAutoCueEngine>(classes.front()->CreateInstance(instance)))
        engine->PerformAutoCueSelective(item, types);
}

// The steps whose failures are dropped; they end early when the tags held the whole item.
void ReadFromFile(IFactory& factory, TFilePlaylistItem& item, const TFileNameInfo& info,
                  TFileImportTasks tasks) {
    TRef<IFileTypeHandler> handler = item.GetFileTypeHandler();
    const TFileTypeHandlerCapabilities capabilities = handler->GetCapabilities();
    // A true result ends the whole function, so duration, cues and the CUE sheet are not touched
    // either.
    if (tasks.Contains(fitTags) && capabilities.Contains(fthcReadTags) && handler->ReadTags())
        return;
    if (tasks.Contains(fitDuration) && capabilities.Contains(fthcReadDuration))
        handler->ReadDuration();
    if (tasks.Contains(fitNativeTags) && capabilities.Contains(fthcReadNativeTags))
        handler->ReadNativeTags();
    item.SetItemType(factory.GetDefaultItemType());
    // Runs before the detection because the types it set help decide which ones
    // AutoCueTypesAfterFileName still asks for.
    const TCuePositionTypes tildeSet = tasks.Contains(fitTilde) ? item.UpdateTilde() : TCuePositionTypes{};
    // Comes after ReadDuration, since placing the cues takes the item's duration.
    if (info.CueNumbers)
        for (const TCuePlacement& placement : PlaceFileNameCues(*info.CueNumbers, item.GetDuration()))
            item.SetCuePosition(placement.Type, placement.Position);
    if (tasks.Contains(fitAutoCue))
        RunAutoCue(item.Instance(), factory, TRef<IFilePlaylistItem>(&item), AutoCueTypesAfterFileName(info, tildeSet));
    // The suffix is added to the full name, so "song.mp3" looks for "song.mp3.cue". No task
    // switches this step off.
    const std::string cueSheet = item.GetFilename() + ".cue";
    std::error_code error;
    // The error_code form reports a path that cannot be checked as no file instead of throwing.
    if (std::filesystem::is_regular_file(cueSheet, error)) {
        try {
            item.GetCueData()->LoadFromCueSheet(cueSheet);
        } catch (const std::exception&) {
            // A broken sheet leaves the item without tracks.
        }
    }
}

} // namespace

TRef<IFilePlaylistItem> ImportFilePlaylistItem(const TInstanceRef& iInstance, IFactory& iFactory,
                                               const std::string& iFilename,
                                               TFileImportTasks iTasks) {
    std::string name = iFilename;
    // A shortcut is replaced by its target first, so the lookup, the name parsing and the item all
    // use the real file.
    if (AsciiUpperText(ExtractFileExt(name)) == ".LNK")
        name = ResolveShellLink(name);
    if (iTasks.Contains(fitDatabaseLookup))
        if (TRef<IFilePlaylistItem> found = LookUpInDatabases(iInstance, name))
            return found;
    TRef<TFilePlaylistItem> item = New<TFilePlaylistItem>(iInstance);
    // Holds all changes below together as one update of the item.
    TUpdateBracket bracket(item.get());
    item->SetFilename(name);
    const TFileImportOptions options = iFactory.GetFileImportOptions();
    const TFileNameInfo info = ParseFileName(name, options);
    item->SetTitle(info.Title);
    for (const std::string& artist : info.Artists)
        item->GetArtists()->Add(artist);
    // The attribute's name is translated, so the stored text depends on the language, for example
    // "Year=1999" in English.
    if (!info.Year.empty())
        item->GetAttributes()->Add(_("Year") + "=" + info.Year);
    if (options.Contains(fioFilenameAsExternalID))
        item->SetExternalID(info.ExternalID);
    // The name's title and artists are set before this, so the sidecar is loaded on top of them.
    if (iTasks.Contains(fitKMD) && item->LoadKMD())
        return TRef<IFilePlaylistItem>(item.get());
    try {
        ReadFromFile(iFactory, *item, info, iTasks);
    } catch (const std::exception&) {
        // The item is returned as far as it got.
    }
    return TRef<IFilePlaylistItem>(item.get());
}

} // namespace kestrova
