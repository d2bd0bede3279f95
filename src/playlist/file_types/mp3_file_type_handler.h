#pragma once
// TMP3FileTypeHandler: ".mp3" files (score 2, above the generic handler). Reads ID3v1 and ID3v2
// into the item (title, artists, comment, attributes, artwork, ReplayGain, the old cue comment)
// and keeps a complete copy of the item (its XML) in a "Kestrova" user text frame, written as
// ID3v2.3 through TagLib. Tags are read anew from the file on each operation.

#include "playlist/file_types/base_file_type_handler.h"

#include <string>
#include <vector>

namespace kestrova {

class TMP3FileTypeHandler : public TBaseFileTypeHandler {
    KESTROVA_CLASS(TMP3FileTypeHandler)
public:
    using TBaseFileTypeHandler::TBaseFileTypeHandler;

    // 2 for ".MP3" (any letter case), else 0.
    static int32_t SupportsItem(const TRef<IFilePlaylistItem>& iItem);

    void SetItem(const TRef<IFilePlaylistItem>& iItem) override;
    TFileTypeHandlerCapabilities GetCapabilities() override;
    // The MPEG length in whole seconds.
    void ReadDuration() override;
    // Loads every user text frame described "Kestrova" in any letter case; true when one loaded.
    bool ReadTags() override;
    // Replaces every "Kestrova" frame (any letter case) by one fresh one and sets TIT2 and TPE1;
    // only the ID3v2 tag is saved (version 2.3), ID3v1 and APE stay as they are.
    void WriteTags() override;
    void ReadNativeTags() override;
    // "FRAMEID" or "FRAMEID,description"; the last frame of the ID that gives a value wins.
    std::string GetTagData(const std::string& iName) override;

protected:
    std::string FileName();

private:
    std::string m_fileName;
};

} // namespace kestrova
