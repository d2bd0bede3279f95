/*
 * Opens a URL as a stream and turns away one whose byte length the sound layer cannot tell.
 */
#include "audio/network_file_stream.h"

#include "core/format.h"
#include "sound/bass_errors.h"

namespace kestrova {

sound::HSTREAM OpenNetworkFile(const std::string& iURL, uint32_t iFlags) {
    const sound::HSTREAM stream = sound::StreamCreateURL(iURL, iFlags);
    if (stream != 0 && sound::ChannelGetLength(stream, sound::POS_BYTE) == static_cast<sound::QWORD>(-1)) {
        // Read before StreamFree, since a later call can replace the stored code.
        const int32_t error = sound::ErrorGetCode();
        sound::StreamFree(stream);
        throw EBassAudio(Format("BASS_ChannelGetLength: error %d", error));
    }
    return stream;
}

} // namespace kestrova
