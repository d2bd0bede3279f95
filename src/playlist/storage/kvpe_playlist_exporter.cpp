/*
 * Saves a playlist together with copies of its audio files in one folder. SavePlaylist works on a
 * clone: the walk strips database references and collects the plain files, their names in the
 * target folder are settled, the items are renamed, and then TExportCopier copies the files. The
 * copies use the source names collected before the renaming, so that collection has to come first.
 * The XML is written last, after each copy has succeeded or been skipped.
 */
#include "playlist/storage/kvpe_playlist_exporter.h"

#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/dummy_progress_indicator.h"
#include "core/format.h"
#include "core/paths.h"
#include "core/persistent_list.h"
#include "core/text_file.h"
#include "core/translate.h"
#include "core/xml.h"
#include "playlist/storage/fixed_format_text.h"
#include "playlist/storage/kvpe_item_walk.h"
#include "playlist/storage/kvpe_playlist_importer.h"

#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace kestrova {

KESTROVA_CLASS_IMPL(TKVPEPlaylistExporter)

namespace {

// An item of the clone together with the source name it had before SavePlaylist renames it.
struct TPlainFile {
    TRef<IFilePlaylistItem> Item;
    std::string Name; // with "/" only
};

// The slash stays in the result, because it is compared with a target folder that ends in a
// delimiter: "/music/a.mp3" gives "/music/". A name without a slash gives an empty folder.
std::string FolderOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string BareName(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// The bare name, else "name (2).ext", "name (3).ext" ... : the first not yet taken.
std::string UniqueName(const std::string& bareName, const std::set<std::string>& taken) {
    if (!taken.count(bareName))
        return bareName;
    // The number goes in front of the last extension only: "a.b.mp3" becomes "a.b (2).mp3". With
    // "song.mp3" and "song (2).mp3" taken, "song.mp3" becomes "song (3).mp3".
    const std::filesystem::path path(bareName);
    const std::string stem = path.stem().string();
    const std::string extension = path.extension().string();
    for (int number = 2;; ++number) {
        std::string candidate = stem + " (" + std::to_string(number) + ")" + extension;
        if (!taken.count(candidate))
            return candidate;
    }
}

// Copies one file at a time and leaves the decision about a failure to the progress indicator.
class TExportCopier {
public:
    TExportCopier(const TInstanceRef& instance, TRef<IProgressIndicator> progress)
        : m_instance(instance), m_progress(std::move(progress)) {}

    // Copies the file, asking the indicator what to do for as long as the copy fails.
    void Copy(const std::string& source, const std::string& destination) {
        m_progress->SetCurrentItem(source);
        for (;;) {
            std::error_code error;
            std::filesystem::copy_file(source, destination,
                                       std::filesystem::copy_options::overwrite_existing, error);
            if (!error)
                return;
            const std::string message = Format(_("Error copying %s to %s: %s"), source,
                                               destination, error.message());
            // Retry runs the same copy again, with no limit on the attempts. Skip returns
            // normally, so the caller goes on and still counts the file as a step. Abort leaves by
            // exception.
            switch (m_progress->SkipRetryAbort(message)) {
            case srtRetry:
                continue;
            case srtAbort:
                throw EMessage(_("Process aborted."));
            case srtSkip:
                // The export goes on without this file: the loss must be visible.
                if (TRef<ILogger> logger = m_instance->GetLogger())
                    logger->SystemLog(lcWarning, message);
                return;
            }
        }
    }

private:
    TInstanceRef m_instance;
    TRef<IProgressIndicator> m_progress;
};

} // namespace

bool TKVPEPlaylistExporter::SupportsExtension(const std::string& iExtension) {
    return ExtensionIsOneOf(iExtension, {"KVPE"});
}

TRef<IStrings> TKVPEPlaylistExporter::GetFileFilter() {
    return KVPEFileFilter();
}

void TKVPEPlaylistExporter::SavePlaylist(const TRef<IPlaylist>& iPlaylist,
                                         const std::string& iFilename,
                                         const TRef<IProgressIndicator>& iProgressIndicator) {
    TRef<IProgressIndicator> progress = iProgressIndicator;
    // The dummy stands in when the caller passes no indicator, so the code below can use progress
    // without null tests.
    if (!progress)
        progress = TRef<IProgressIndicator>(new TDummyProgressIndicator());
    const std::string targetFolder = IncludeTrailingPathDelimiter(
        std::filesystem::absolute(iFilename).lexically_normal().parent_path().string());
    // Clearing references and shortening names are meant for the exported document, so they are
    // done on a clone and not on the caller's playlist.
    TRef<IPlaylist> copy = Supports<IPlaylist>(iPlaylist->Clone(true));

    std::vector<TPlainFile> files;
    WalkExportedPlaylist(copy, [&files](const TRef<IFilePlaylistItem>& item) {
        files.push_back({item, ForwardSlashes(item->GetFilename())});
    });

    // Names of files already in the target folder are kept; every other distinct source (full
    // paths compared with case, as the file system does) gets a name not yet taken.
    std::set<std::string> taken;
    std::map<std::string, std::string> destinationOf;
    // The whole list is read before any new name is given out, so a file already in the target
    // folder keeps its name even if its item comes last. emplace ignores a source seen before: two
    // items with the same file share one copy.
    for (const TPlainFile& file : files)
        if (FolderOf(file.Name) == targetFolder)
            taken.insert(BareName(file.Name));
        else
            destinationOf.emplace(file.Name, std::string());
    // The map runs in path order, so "/a/x.mp3" gets "x.mp3" and "/b/x.mp3" gets "x (2).mp3",
    // whatever the order of the items. Each name enters taken at once, so the next source cannot
    // receive it.
    for (auto& [source, destination] : destinationOf) {
        destination = UniqueName(BareName(source), taken);
        taken.insert(destination);
    }
    for (const TPlainFile& file : files) {
        // A file missing from the map already lies in the target folder, so its item only loses
        // the folder part.
        auto found = destinationOf.find(file.Name);
        file.Item->SetFilename(found == destinationOf.end() ? BareName(file.Name)
                                                            : found->second);
    }

    // The steps are distinct files to copy, not items, so a file used twice counts once.
    progress->SetMax(static_cast<int32_t>(destinationOf.size()));
    progress->SetTitle(_("Copy files..."));
    progress->StartProgress();
    try {
        TExportCopier copier(Instance(), progress);
        for (const auto& [source, destination] : destinationOf) {
            copier.Copy(source, targetFolder + destination);
            progress->StepIt();
        }
    } catch (...) {
        // The indicator has to be stopped on failure as well. Rethrowing then skips the XML below,
        // so an aborted export writes no playlist document.
        progress->StopProgress();
        throw;
    }
    progress->StopProgress();

    TRef<XmlDocument> document = Instance()->GetFactory()->CreateXMLDocument();
    document->SetDocumentElement(copy->SaveAsXML(document, false));
    WriteXMLFileReplacing(iFilename, document, ofIndent);
}

} // namespace kestrova
