#pragma once
// TAircheckEncoderConnection: records the program into files, a new one every SplitDuration
// minutes of audio (0: one file per activation), named from a date-time template below a folder.
// The file encoder ends each file by itself at the limit; that end reaches the connection as a
// message on its own queue, and the next file starts from there. An encoder that ends within its
// first second is not restarted (so a failing program does not start again and again): the
// connection then shows ecsError until it is deactivated and activated again.

#include "audio/encoder/bass_file_encoder.h"
#include "audio/streaming/base_encoder_connection.h"

namespace kestrova {

class IAircheckEncoderConnection : public virtual IEncoderConnection {
public:
    KESTROVA_INTERFACE("{5DB3EEFC-A63E-42D3-9CD6-2C11C3528DB9}");
    virtual std::string GetDirectory() = 0;
    virtual void SetDirectory(const std::string& iValue) = 0;
    virtual std::string GetFilenameFormat() = 0;
    virtual void SetFilenameFormat(const std::string& iValue) = 0;
    virtual int32_t GetSplitDuration() = 0;
    virtual void SetSplitDuration(int32_t iValue) = 0;
    virtual TRef<IFileEncoderSettings> GetEncoderSettings() = 0;
};

class TAircheckEncoderConnection : public TBaseEncoderConnection, public virtual IAircheckEncoderConnection {
    KESTROVA_CLASS(TAircheckEncoderConnection)
public:
    explicit TAircheckEncoderConnection(const TInstanceRef& iInstance);
    static std::string GetClassID() { return "Aircheck"; }
    static std::string GetClassDescription();

    // The message the notify procedure posts to the connection: the ended encoder's handle.
    static constexpr const char* kEncoderEndedMessage = "AIRCHECK_ENCODERENDED";
    // An encoder that ends sooner than this after its start is not followed by another.
    static constexpr int64_t kRestartGuardMs = 1000;

    void AfterConstruction() override;
    void BeforeDestruction() override;

    std::string GetDirectory() override { return LockedGet(m_directory); }
    void SetDirectory(const std::string& iValue) override { LockedSet(m_directory, iValue, kAircheckRestart); }
    std::string GetFilenameFormat() override { return LockedGet(m_filenameFormat); }
    void SetFilenameFormat(const std::string& iValue) override { LockedSet(m_filenameFormat, iValue, kAircheckRestart); }
    int32_t GetSplitDuration() override { return LockedGet(m_splitDuration); }
    // Applies from the next file on.
    void SetSplitDuration(int32_t iValue) override { LockedSet(m_splitDuration, iValue, cdECSplitDuration); }
    TRef<IFileEncoderSettings> GetEncoderSettings() override;

    // The encoder of the current file (0 while none) and that file's path.
    sound::HENCODE GetEncoderHandle() { return LockedGet(m_encoderHandle); }
    std::string GetCurrentFile() { return LockedGet(m_currentFile); }

protected:
    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    void HandleMessage(const TMessageRef& iMessage) override;
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;
    void DoConnect() override;
    void DoDisconnect() override;

private:
    static constexpr TChangeFlags kAircheckRestart = cdCORestartCritical | cdECEncoderSettings;
    static void NotifyProc(sound::HENCODE iHandle, uint32_t iStatus, void* iUser);
    void StartFile();
    void EncoderEnded(sound::HENCODE iHandle);
    void StopEncoder();

    std::string m_directory;
    std::string m_filenameFormat = "Aircheck-%Y-%M-%D-%h-%m-%s";
    int32_t m_splitDuration = 0;
    sound::HENCODE m_encoderHandle = 0;
    TRef<TBassFileEncoderSettings> m_encoderSettings;
    TRef<TBassFileEncoder> m_fileEncoder;
    int64_t m_startTick = 0;
    int32_t m_settingsState = 0; // the settings' update state the current file started with
    std::string m_currentFile;
};

} // namespace kestrova
