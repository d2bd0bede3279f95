/*
 * Starts an encoder process on the connection's mixer and attaches the built-in stream server to
 * its output. The result is reported through SetState: a std::exception does not leave DoConnect
 * but ends in a log entry and the error state. m_encoderHandle ties both methods together and is
 * set back to 0 whenever the encoder is stopped here.
 */
#include "audio/streaming/internal_server_encoder_connection.h"

#include "core/contracts/logger.h"
#include "core/format.h"
#include "core/translate.h"
#include "sound/bass_errors.h"
#include "sound/encode/server.h"
#include "sound/sound.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TInternalServerEncoderConnection)

namespace {

// No WAVE header is sent and floating-point samples are reduced to 16 bits, so the encoder's
// command line has to name the sample format itself.
constexpr uint32_t kInternalServerEncoderFlags =
    sound::ENCODE_NOHEAD | sound::ENCODE_FP_16BIT | sound::ENCODE_CAST_NOLIMIT | sound::ENCODE_AUTOFREE;

void InternalServerLog(const TInstanceRef& iInstance, TLogCategory iCategory, const std::string& iText) {
    if (TRef<ILogger> logger = iInstance->GetLogger()) logger->SystemLog(iCategory, iText);
}

} // namespace

std::string TInternalServerEncoderConnection::GetClassDescription() { return _("Integrated Streaming Server"); }

std::string TInternalServerEncoderConnection::GetServerContentType() {
    return FormatContentType("application/octet-stream");
}

void TInternalServerEncoderConnection::DoConnect() {
    try {
        const sound::TEncodeCommand command = GetEncoderCommand();
        // Stored in the member before the server starts, so that the handler below can stop the
        // process when Encode_ServerInit fails.
        m_encoderHandle = StartEncoderProcess(GetConnectionMixer(), command, kInternalServerEncoderFlags);
        // A colon and the port: every interface, so that listeners reach this computer.
        if (sound::Encode_ServerInit(m_encoderHandle, Format("%s:%d", "", GetPort()), kServerBufferBytes,
                                     kServerBurstBytes, 0, GetServerContentType()) == 0) {
            // Fetched before anything else, because a later sound call could replace the last
            // error code.
            const int32_t code = sound::ErrorGetCode();
            if (const std::string reason = sound::Encode_ServerLastReason(); !reason.empty())
                InternalServerLog(Instance(), lcDebug, Format("Stream server on port %d: %s", GetPort(), reason));
            throw EBassAudio(Format("%s: %s", "BASS_Encode_ServerInit", BassErrorText(code)));
        }
        SetState(ecsConnected);
    } catch (const std::exception& e) {
        if (m_encoderHandle != 0) sound::Encode_Stop(m_encoderHandle);
        m_encoderHandle = 0;
        InternalServerLog(Instance(), lcError, e.what());
        SetState(ecsError);
    }
}

void TInternalServerEncoderConnection::DoDisconnect() {
    // After a failed DoConnect the handle is already 0; then only the state changes, from error to
    // disconnected.
    if (m_encoderHandle != 0) sound::Encode_Stop(m_encoderHandle);
    m_encoderHandle = 0;
    SetState(ecsDisconnected);
}

} // namespace kestrova
