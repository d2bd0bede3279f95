/*
 * Builds a new playlist from an XML show file. LoadPlaylist checks the root element and hands each
 * entry to ReadEntry, which creates the item and then applies the entry's title, author and start
 * type to it. Entries are added in document order.
 */
#include "playlist/storage/digas_playlist_importer.h"

#include "core/contracts/factory.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/format.h"
#include "core/observable.h"
#include "core/translate.h"
#include "core/xml.h"
#include "playlist/storage/fixed_format_text.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TDigASPlaylistImporter)

namespace {

constexpr TFileImportTasks kAllImportTasks = {fitKMD,   fitTags,    fitNativeTags,    fitDuration,
                                              fitTilde, fitAutoCue, fitDatabaseLookup};

// A missing first level is returned as it is, so a caller can test the one result instead of every
// step on the way.
XmlElement ChildPath(const XmlElement& element, const char* first, const char* second = nullptr) {
    XmlElement child = element.FirstChild(first);
    if (child && second)
        child = child.FirstChild(second);
    return child;
}

TRef<IPlaylistItem> ReadEntry(IFactory& factory, const XmlElement& entry) {
    TRef<IPlaylistItem> item;
    if (XmlElement file = ChildPath(entry, "AUDIO", "FILENAME"))
        item = factory.CreatePlaylistItemFromFile(ForwardSlashes(file.Text()), kAllImportTasks);
    else
        item = TRef<IPlaylistItem>(factory.CreateContainerPlaylistItem().get());
    // Set after the item is created, so the show's title and author replace those the file import
    // may have found. An element that is absent leaves the item's value alone.
    if (XmlElement title = entry.FirstChild("TITLE"))
        item->SetTitle(title.Text());
    if (XmlElement author = entry.FirstChild("AUTHOR"))
        item->GetArtists()->SetText(author.Text());
    // Only the exact text "0" links the item. A missing FLAGS or STARTTYPE, or any other text,
    // leaves the options as they were created.
    if (XmlElement startType = ChildPath(entry, "FLAGS", "STARTTYPE");
        startType && startType.Text() == "0") {
        // The set is read, extended and written back so that options the item already has are
        // kept.
        TPlaylistItemOptions options = item->GetOptions();
        options.Include(pioLinked);
        item->SetOptions(options);
    }
    return item;
}

} // namespace

bool TDigASPlaylistImporter::SupportsExtension(const std::string& iExtension) {
    return ExtensionIsOneOf(iExtension, {"XML"});
}

TRef<IStrings> TDigASPlaylistImporter::GetFileFilter() {
    TRef<IStrings> filter = TBaseFileStorage::GetFileFilter();
    AddFilterEntry(filter, _("DigAS Show"), "*.xml");
    return filter;
}

TRef<IPlaylist>
TDigASPlaylistImporter::LoadPlaylist(const std::string& iFilename,
                                     const TRef<IDatabase>& iReferenceDatabase,
                                     const TRef<IProgressIndicator>& iProgressIndicator) {
    IFactory& factory = *Instance()->GetFactory();
    TRef<IPlaylist> playlist = factory.CreatePlaylist();
    TRef<XmlDocument> document = LoadXMLFile(iFilename);
    XmlElement show = document->DocumentElement();
    // Checked before the first entry is read, so a file of another kind fails without importing
    // any audio.
    if (show.NodeName() != "SHOW")
        throw EMessage(Format(_("Not a valid DigAS Show file. Invalid start tag \"%s\""),
                              show.NodeName()));
    TUpdateBracket bracket(playlist.get());
    // Children with other names are passed over without an error. An exception from ReadEntry
    // leaves the function, so the caller never gets a partly filled playlist.
    for (const XmlElement& entry : show.ChildElements())
        if (entry.NodeName() == "ITEM")
            playlist->Add(IBaseList::TItem(ReadEntry(factory, entry).get()));
    return playlist;
}

} // namespace kestrova
