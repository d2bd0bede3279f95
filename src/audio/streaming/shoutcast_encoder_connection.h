#pragma once
// The two cast connections. A Shoutcast connection logs in on the port above the configured one
// (with a stream ID as "password:#id") and asks admin.cgi for its listeners as "admin"; an
// Icecast connection sends to a mount point and asks the mount's client list as "source". Both
// hand user and password to the HTTP client apart from the URL, so no password stands in a
// text that could be shown.

#include "audio/streaming/base_shoutcast_encoder_connection.h"

namespace kestrova {

class IShoutcastEncoderConnection : public virtual IBaseShoutcastEncoderConnection {
public:
    KESTROVA_INTERFACE("{1CF51524-B20E-41D1-9FC9-E2870E470311}");
    virtual std::string GetStreamID() = 0;
    virtual void SetStreamID(const std::string& iValue) = 0;
};

class IIcecastEncoderConnection : public virtual IBaseShoutcastEncoderConnection {
public:
    KESTROVA_INTERFACE("{6DE960F5-9A89-448C-88CE-47C2A2BDA1F7}");
    virtual std::string GetMount() = 0;
    virtual void SetMount(const std::string& iValue) = 0;
};

class TShoutcastEncoderConnection : public TBaseShoutcastEncoderConnection, public virtual IShoutcastEncoderConnection {
    KESTROVA_CLASS(TShoutcastEncoderConnection)
public:
    using TBaseShoutcastEncoderConnection::TBaseShoutcastEncoderConnection;
    static std::string GetClassID() { return "Shoutcast"; }
    static std::string GetClassDescription();

    std::string GetStreamID() override { return LockedGet(m_streamID); }
    // Any change restarts a running connection.
    void SetStreamID(const std::string& iValue) override { LockedSet(m_streamID, iValue, 0xFFFFFFFFu); }
    TBassStreamingFormats GetAllowedAudioFormats() override { return {sfMP3, sfCustom}; }
    // "host:port", or "host:port,id" with a stream ID.
    std::string GetServerAddress() override;

protected:
    void UpdateListeners() override;
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;

private:
    std::string m_streamID;
};

class TIcecastEncoderConnection : public TBaseShoutcastEncoderConnection, public virtual IIcecastEncoderConnection {
    KESTROVA_CLASS(TIcecastEncoderConnection)
public:
    using TBaseShoutcastEncoderConnection::TBaseShoutcastEncoderConnection;
    static std::string GetClassID() { return "Icecast"; }
    static std::string GetClassDescription();

    std::string GetMount() override { return LockedGet(m_mount); }
    void SetMount(const std::string& iValue) override { LockedSet(m_mount, iValue, cdECEncoderRestart); }
    // Mount with a "/" in front when it has none ("/" for an empty one).
    std::string GetMountPath();
    // "host:port/mount".
    std::string GetServerAddress() override;
    // The listener query's location, without user and password.
    std::string GetListenerQueryURL();

protected:
    void UpdateListeners() override;
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;

private:
    std::string m_mount;
};

} // namespace kestrova
