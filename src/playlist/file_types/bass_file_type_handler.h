#pragma once
// TBassFileTypeHandler: the fallback handler of every audio file the decoder can open (score 1).
// Duration and stream kind come from the decoder's probe; the tags are the file's raw blocks
// (Vorbis comments, MP4 items, RIFF INFO) plus the broadcast-extension and display chunks of WAV
// files, mapped to the item's title, artists, comment, attributes, cue positions and gain.

#include "playlist/file_types/audio_file_probe.h"
#include "playlist/file_types/base_file_type_handler.h"

#include <memory>
#include <string>
#include <vector>

namespace kestrova {

class TBassFileTypeHandler : public TBaseFileTypeHandler {
    KESTROVA_CLASS(TBassFileTypeHandler)
public:
    using TBaseFileTypeHandler::TBaseFileTypeHandler;

    static int32_t SupportsItem(const TRef<IFilePlaylistItem>&) { return 1; }

    // Opens the item's stream with the decoder; a stream the decoder cannot open leaves the
    // handler without capabilities.
    void SetItem(const TRef<IFilePlaylistItem>& iItem) override;
    // Duration, native tags and tag data for every stream the decoder opened; kinds without a
    // tag block simply find no tags.
    TFileTypeHandlerCapabilities GetCapabilities() override;
    void ReadDuration() override;
    void ReadNativeTags() override;
    // The value of the name (any letter case) in the file's tag list; empty when absent.
    std::string GetTagData(const std::string& iName) override;

    void BeforeDestruction() override;

private:
    bool IsRiff() const;
    void LoadTags();
    void MapVorbisComments();
    void MapMP4Items();
    void MapRiffChunks();
    void MapRiffInfo();

    std::unique_ptr<IProbedAudioFile> m_file;
    TRef<IStream> m_itemStream;
    uint32_t m_streamKind = 0;
    bool m_isWAV = false;
    std::vector<std::string> m_tags;
    bool m_tagsLoaded = false;
};

} // namespace kestrova
