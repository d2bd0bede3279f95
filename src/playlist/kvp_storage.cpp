/*
 * Reads and writes a playlist as the root element of an XML file. Both ways of loading meet in
 * LoadPlaylistInto, which checks the root's children against the registered item classes before
 * the target playlist reads them. Saving goes the other way: the playlist builds its element,
 * which becomes the root of a new document.
 */
#include "playlist/kvp_storage.h"

#include "core/contracts/factory.h"
#include "core/factory_class_adapter.h"
#include "core/format.h"
#include "core/item_class_names.h"
#include "core/text_file.h"
#include "core/translate.h"

#include <unordered_set>

namespace kestrova {

KESTROVA_CLASS_IMPL(TKVPPlaylistImporter)
KESTROVA_CLASS_IMPL(TKVPPlaylistExporter)

namespace {

// Shared by the importer and the exporter, so that both offer the same entry.
TRef<IStrings> KVPFileFilter() {
    TRef<IStrings> filter = TBaseFileStorage::GetFileFilter();
    TBaseFileStorage::AddFilterEntry(filter, _("Kestrova single playlist"), "*.kvp");
    return filter;
}

} // namespace

bool TKVPPlaylistImporter::SupportsExtension(const std::string& iExtension) {
    return ExtensionIsOneOf(iExtension, {"KVP"});
}

TRef<IStrings> TKVPPlaylistImporter::GetFileFilter() {
    return KVPFileFilter();
}

TRef<IPlaylist>
TKVPPlaylistImporter::LoadPlaylist(const std::string& iFilename,
                                   const TRef<IDatabase>& iReferenceDatabase,
                                   const TRef<IProgressIndicator>& iProgressIndicator) {
    TRef<IPlaylist> playlist = Instance()->GetFactory()->CreatePlaylist();
    LoadPlaylistInto(playlist, iFilename, iReferenceDatabase, iProgressIndicator);
    return playlist;
}

void TKVPPlaylistImporter::LoadPlaylistInto(const TRef<IPlaylist>& iTarget,
                                            const std::string& iFilename,
                                            const TRef<IDatabase>& iReferenceDatabase,
                                            const TRef<IProgressIndicator>& iProgressIndicator) {
    TRef<XmlDocument> document = LoadXMLFile(iFilename);
    XmlElement root = document->DocumentElement();
    // What ends a load half-way, found before the playlist is touched: a child that is not an
    // element, or an item class nobody registered (named as the playlist reads it).
    std::unordered_set<std::string> known;
    // Collected once per load, so each child below costs a hash lookup and not a walk through the
    // classes.
    for (const auto& itemClass : Instance()->GetFactory()->GetClasses(IPlaylistItem::IID))
        known.insert(itemClass->GetClassID());
    // Walks ChildNodes, not ChildElements, so that the check sees nodes that are not elements.
    for (const XmlElement& child : root.ChildNodes()) {
        if (!child.IsElement())
            throw EIntfCastError(_("Interface not supported"));
        const std::string name = child.NodeName();
        // An item's class stands in the Class attribute of a "PlaylistItem" element or is the
        // element's name: <PlaylistItem Class="LiveFeed"> and <LiveFeed> both hand "LiveFeed" to
        // the conversion. The lookup needs the converted name, since the set holds current class
        // IDs.
        const std::string classID =
            ConvertLegacyItemClassName(name == "PlaylistItem" ? child.GetAttribute("Class") : name);
        if (known.count(classID) == 0)
            throw EMessage(Format(_("Unknown class: %s"), classID));
    }
    // Must stay after the loop, as this is the first call that changes iTarget. The loop has
    // checked node kinds and class names, not what the items contain.
    iTarget->LoadFromXML(root);
}

bool TKVPPlaylistExporter::SupportsExtension(const std::string& iExtension) {
    return ExtensionIsOneOf(iExtension, {"KVP"});
}

TRef<IStrings> TKVPPlaylistExporter::GetFileFilter() {
    return KVPFileFilter();
}

void TKVPPlaylistExporter::SavePlaylist(const TRef<IPlaylist>& iPlaylist,
                                        const std::string& iFilename,
                                        const TRef<IProgressIndicator>& iProgressIndicator) {
    TRef<XmlDocument> document = Instance()->GetFactory()->CreateXMLDocument();
    document->SetDocumentElement(iPlaylist->SaveAsXML(document, false));
    WriteXMLFileReplacing(iFilename, document, ofIndent);
}

} // namespace kestrova
