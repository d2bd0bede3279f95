#pragma once
// The raw tag blocks of audio files, read with TagLib and handed out as the file has them:
// Vorbis comments (TAG_OGG) in file order with their names as spelled, MP4 items (TAG_MP4) and
// RIFF INFO entries (TAG_RIFF_INFO) as name=value lines. Nothing is renamed or joined. The
// decoder's ChannelGetTags and the file-type handler both read tags here.

#include "sound/sound.h"

#include <string>
#include <vector>

namespace kestrova::sound {

// Reads the block of the given tag type from a file of the given stream kind (TChannelInfo::
// ctype); false when the file has no such block.
bool ReadRawTags(const std::string& path, uint32_t kind, uint32_t type, std::vector<std::string>& lines);
// The same over the file procedures of a system stream. The stream's position is moved.
bool ReadRawTags(const TFileProcs& procs, void* user, uint32_t kind, uint32_t type,
                 std::vector<std::string>& lines);

} // namespace kestrova::sound
