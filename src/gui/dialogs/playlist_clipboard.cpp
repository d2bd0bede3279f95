/*
 * Puts one playlist on the clipboard in several formats, so that the receiving program can choose:
 * XML under two formats, plus a file list.
 */
#include "gui/dialogs/playlist_clipboard.h"

#include "core/contracts/playlist_item_kinds.h"
#include "core/strings_adapter.h"
#include "gui/clipboard.h"

namespace kestrova {

void CopyPlaylistToClipboard(const TRef<IPlaylist>& playlist) {
    if (!OpenAppClipboard())
        return;
    // Created only after the open succeeded, so a clipboard that was already open is not closed
    // here.
    TClipboardCloser closer;
    ClearClipboard();
    PutPlaylistOnClipboard(playlist);
}

void PutPlaylistOnClipboard(const TRef<IPlaylist>& playlist) {
    const std::string xml = playlist->GetXMLUTF8(ofIndent, true);
    SetClipboardText(RegisterClipboardFormatName("Kestrova Playlist"), xml);
    SetClipboardText(cfText, xml);
    TRef<IStrings> files = TStringsAdapter::Create();
    for (int32_t i = 0; i < playlist->GetCount(); ++i)
        if (auto fileItem = Supports<IFilePlaylistItem>(playlist->GetItem(i)))
            files->Add(fileItem->GetFilename());
    if (files->GetCount() > 0)
        SetClipboardFiles(files);
}

} // namespace kestrova
