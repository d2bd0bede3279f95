#include "playlist/kvp_storage.h"

#include "core/contracts/factory.h"
#include "core/text_file.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TKVPPlaylistImporter)
KESTROVA_CLASS_IMPL(TKVPPlaylistExporter)

namespace {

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
    iTarget->LoadFromXML(document->DocumentElement());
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
    WriteFileReplacing(iFilename, document->Serialize(ofIndent, ""));
}

} // namespace kestrova
