#pragma once
// TBaseShoutcastEncoderConnection: the base of the connections that send the stream as a source
// to a streaming server (Shoutcast, Icecast). Its connect thread starts the encoder program on
// the connection mixer, logs in through the sound layer's cast, watches the running stream,
// reconnects after a loss and asks the server for its listener count; the kinds give the server
// text and the listener query.
//
// Titles of logged item starts (and those set by hand) go to the cast's own sender thread, so
// a slow server never holds up the caller: the dispatcher, a source control, a player.
//
// The connection attempt and the listener query run outside the connection's lock. A result
// that comes back after the connection was deactivated (or restarted) meanwhile is not applied:
// the fresh encoder is stopped and nothing is logged as connected.

#include "audio/streaming/base_bass_enc_encoder_connection.h"
#include "core/item_enums.h"

#include <memory>
#include <string>

namespace kestrova {

class IBaseShoutcastEncoderConnection : public virtual IBassEncEncoderConnection {
public:
    KESTROVA_INTERFACE("{BBF70F7E-308E-4480-ADA8-3F9EF34382DA}");
    virtual std::string GetPassword() = 0;
    virtual void SetPassword(const std::string& iValue) = 0;
    virtual std::string GetTitle() = 0;
    virtual void SetTitle(const std::string& iValue) = 0;
    virtual std::string GetURL() = 0;
    virtual void SetURL(const std::string& iValue) = 0;
    virtual std::string GetGenre() = 0;
    virtual void SetGenre(const std::string& iValue) = 0;
    virtual std::string GetIRC() = 0;
    virtual void SetIRC(const std::string& iValue) = 0;
    virtual std::string GetICQ() = 0;
    virtual void SetICQ(const std::string& iValue) = 0;
    virtual std::string GetAIM() = 0;
    virtual void SetAIM(const std::string& iValue) = 0;
    virtual std::string GetDescription() = 0;
    virtual void SetDescription(const std::string& iValue) = 0;
    virtual std::string GetLogFormat() = 0;
    virtual void SetLogFormat(const std::string& iValue) = 0;
    virtual int32_t GetTitleUpdateDelay() = 0;
    virtual void SetTitleUpdateDelay(int32_t iValue) = 0;
    virtual TPlaylistItemTypes GetIncludeItemTypes() = 0;
    virtual void SetIncludeItemTypes(TPlaylistItemTypes iValue) = 0;
    virtual bool GetPublic() = 0;
    virtual void SetPublic(bool iValue) = 0;
    virtual bool GetNoStreaming() = 0;
    virtual void SetNoStreaming(bool iValue) = 0;
    virtual int32_t GetConnectDelay() = 0;
    virtual void SetConnectDelay(int32_t iValue) = 0;
    virtual int32_t GetReconnectDelay() = 0;
    virtual void SetReconnectDelay(int32_t iValue) = 0;
};

class TSimpleThread;

class TBaseShoutcastEncoderConnection : public TBaseBassEncEncoderConnection,
                                        public virtual IBaseShoutcastEncoderConnection {
    KESTROVA_CLASS(TBaseShoutcastEncoderConnection)
public:
    // Titles built from tags (outside input) are cut to this many bytes.
    static constexpr size_t kTitleLimit = 1024;
    // Answer texts quoted in a warning are cut to this many characters.
    static constexpr size_t kAnswerQuoteLimit = 256;

    explicit TBaseShoutcastEncoderConnection(const TInstanceRef& iInstance);
    ~TBaseShoutcastEncoderConnection() override;

    void AfterConstruction() override;
    void BeforeDestruction() override;
    // A running cast stops before the mixer it reads goes; a connected one connects again on
    // the new mixer.
    void SetEncoderStream(sound::HSTREAM iValue) override;

    std::string GetPassword() override { return LockedGet(m_password); }
    void SetPassword(const std::string& iValue) override { LockedSet(m_password, iValue, cdECEncoderRestart); }
    std::string GetTitle() override { return TBaseBassEncEncoderConnection::GetTitle(); }
    void SetTitle(const std::string& iValue) override { TBaseBassEncEncoderConnection::SetTitle(iValue); }
    std::string GetURL() override { return TBaseBassEncEncoderConnection::GetURL(); }
    void SetURL(const std::string& iValue) override { TBaseBassEncEncoderConnection::SetURL(iValue); }
    std::string GetGenre() override { return TBaseBassEncEncoderConnection::GetGenre(); }
    void SetGenre(const std::string& iValue) override { TBaseBassEncEncoderConnection::SetGenre(iValue); }
    std::string GetIRC() override { return TBaseBassEncEncoderConnection::GetIRC(); }
    void SetIRC(const std::string& iValue) override { TBaseBassEncEncoderConnection::SetIRC(iValue); }
    std::string GetICQ() override { return TBaseBassEncEncoderConnection::GetICQ(); }
    void SetICQ(const std::string& iValue) override { TBaseBassEncEncoderConnection::SetICQ(iValue); }
    std::string GetAIM() override { return TBaseBassEncEncoderConnection::GetAIM(); }
    void SetAIM(const std::string& iValue) override { TBaseBassEncEncoderConnection::SetAIM(iValue); }
    std::string GetDescription() override { return TBaseBassEncEncoderConnection::GetDescription(); }
    void SetDescription(const std::string& iValue) override { TBaseBassEncEncoderConnection::SetDescription(iValue); }
    std::string GetLogFormat() override { return LockedGet(m_logFormat); }
    void SetLogFormat(const std::string& iValue) override { LockedSet(m_logFormat, iValue, cdECSettings); }
    int32_t GetTitleUpdateDelay() override { return LockedGet(m_titleUpdateDelay); }
    void SetTitleUpdateDelay(int32_t iValue) override { LockedSet(m_titleUpdateDelay, iValue, cdECSettings); }
    TPlaylistItemTypes GetIncludeItemTypes() override { return LockedGet(m_includeItemTypes); }
    void SetIncludeItemTypes(TPlaylistItemTypes iValue) override { LockedSet(m_includeItemTypes, iValue, cdECSettings); }
    bool GetPublic() override { return LockedGet(m_public); }
    void SetPublic(bool iValue) override { LockedSet(m_public, iValue, cdECEncoderRestart); }
    bool GetNoStreaming() override { return LockedGet(m_noStreaming); }
    void SetNoStreaming(bool iValue) override { LockedSet(m_noStreaming, iValue, cdECEncoderRestart); }
    int32_t GetConnectDelay() override { return LockedGet(m_connectDelay); }
    void SetConnectDelay(int32_t iValue) override { LockedSet(m_connectDelay, iValue, cdECEncoderRestart); }
    int32_t GetReconnectDelay() override { return LockedGet(m_reconnectDelay); }
    void SetReconnectDelay(int32_t iValue) override { LockedSet(m_reconnectDelay, iValue, cdECEncoderRestart); }

    // "audio/mpeg", "application/ogg", or the MIME type of the custom format.
    std::string GetContentType();
    // The server text the cast logs in with (the kind's form).
    virtual std::string GetServerAddress() = 0;
    // The title of the last logged item start.
    std::string GetCurrentTitle() { return LockedGet(m_currentTitle); }
    // The running cast encoder, 0 while none.
    sound::HENCODE GetEncoderHandle() { return LockedGet(m_encoderHandle); }

protected:
    // Fetches the server's listener count and stores it (SetListeners); raises on failure. Runs
    // in the connect thread outside the lock.
    virtual void UpdateListeners() = 0;
    // The first decimal group of the pattern in the server's answer as the listener count;
    // raises "Cannot find <node> node in XML: <answer>" (the answer cut and cleaned) without one.
    void StoreListenersFrom(const std::string& iAnswer, const std::string& iPattern, const std::string& iNode);

    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    void HandleMessage(const TMessageRef& iMessage) override;
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;
    std::string DoGetCaption() override;
    void DoConnect() override;
    void DoDisconnect() override;
    void DoItemStarted(const TRef<IPlaylistItem>& iItem, TRegion iRegion) override;
    void DoSetStreamTitle(const std::string& iTitle, bool iImmediately) override;

private:
    void ConnectThreadExecute(TSimpleThread& iThread);
    // One pass; the milliseconds to sleep after it.
    int ConnectPass();
    // The attempt to connect (outside the lock); logs its failure.
    void TryConnect();
    void PostTitle(const std::string& iTitle);
    void SendTitleNow(const std::string& iTitle);

    std::string m_password;
    std::string m_logFormat = "%a - %b";
    int32_t m_titleUpdateDelay = 0;
    TPlaylistItemTypes m_includeItemTypes;
    bool m_public = true;
    int32_t m_connectDelay = 5;
    int32_t m_reconnectDelay = 10;
    bool m_noStreaming = false;
    sound::HENCODE m_encoderHandle = 0;
    std::unique_ptr<TSimpleThread> m_connectThread;
    std::string m_currentTitle;
    // Counts activations, so that an attempt begun before a restart is told apart.
    uint64_t m_activation = 0;
};

} // namespace kestrova
