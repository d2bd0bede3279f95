#pragma once
// TInternalServerEncoderConnection: the connection that serves the stream itself. Its encoder
// program's output goes to the sound layer's built-in stream server on the configured port, on
// every network interface, so that listeners reach the studio computer directly. It starts when
// activated (no connect thread), sends no titles and counts no listeners.

#include "audio/streaming/base_bass_enc_encoder_connection.h"

namespace kestrova {

class IInternalServerEncoderConnection : public virtual IBassEncEncoderConnection {
public:
    KESTROVA_INTERFACE("{87AF6923-7651-46DF-89F7-4E9F5438DBDF}");
};

class TInternalServerEncoderConnection : public TBaseBassEncEncoderConnection,
                                         public virtual IInternalServerEncoderConnection {
    KESTROVA_CLASS(TInternalServerEncoderConnection)
public:
    using TBaseBassEncEncoderConnection::TBaseBassEncEncoderConnection;
    static std::string GetClassID() { return "Internal Server"; }
    static std::string GetClassDescription();

    // The ring the server keeps, and what a new listener gets of it at once.
    static constexpr uint32_t kServerBufferBytes = 40000;
    static constexpr uint32_t kServerBurstBytes = 4000;

    // The running encoder (0 while none).
    sound::HENCODE GetEncoderHandle() { return LockedGet(m_encoderHandle); }
    // The Content-Type listeners get for the format.
    std::string GetServerContentType();

protected:
    void DoConnect() override;
    void DoDisconnect() override;

private:
    sound::HENCODE m_encoderHandle = 0;
};

} // namespace kestrova
