#pragma once
// TMP2FileTypeHandler: MPEG layer II files (".MP2", ".MUS", ".MPG", ".00" to ".03"). Tags as
// the MP3 handler reads them, then the cue markers of a DigAS "MusiFile" header in front of the
// audio.

#include "playlist/file_types/mp3_file_type_handler.h"

namespace kestrova {

class TMP2FileTypeHandler : public TMP3FileTypeHandler {
    KESTROVA_CLASS(TMP2FileTypeHandler)
public:
    using TMP3FileTypeHandler::TMP3FileTypeHandler;

    static int32_t SupportsItem(const TRef<IFilePlaylistItem>& iItem);

    // The ID3 data, then the DigAS markers. A header whose counts or positions point past the
    // end of the file raises EInOutError and sets no position.
    void ReadNativeTags() override;
};

} // namespace kestrova
