#include "audio/streaming/aircheck_encoder_connection.h"

#include "core/base_message.h"
#include "core/clock.h"
#include "core/contracts/configuration.h"
#include "core/contracts/logger.h"
#include "core/format.h"
#include "core/message_queue.h"
#include "core/paths.h"
#include "core/translate.h"
#include "core/variable_expansion.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kestrova {

KESTROVA_CLASS_IMPL(TAircheckEncoderConnection)

namespace {

void AircheckLog(const TInstanceRef& iInstance, TLogCategory iCategory, const std::string& iText) {
    if (TRef<ILogger> logger = iInstance->GetLogger()) logger->SystemLog(iCategory, iText);
}

} // namespace

TAircheckEncoderConnection::TAircheckEncoderConnection(const TInstanceRef& iInstance)
    : TBaseEncoderConnection(iInstance),
      m_directory(IncludeTrailingPathDelimiter(iInstance->GetRootFolder()) + "Aircheck") {}

std::string TAircheckEncoderConnection::GetClassDescription() { return _("File (Aircheck)"); }

void TAircheckEncoderConnection::AfterConstruction() {
    TBaseEncoderConnection::AfterConstruction();
    m_encoderSettings = NewWithSharedLock<TBassFileEncoderSettings>(TRef<IMutex>(Mutex()), Instance());
    m_encoderSettings->AddObserver(GetMessageHandle());
}

void TAircheckEncoderConnection::BeforeDestruction() {
    if (m_encoderSettings) m_encoderSettings->RemoveObserver(GetMessageHandle());
    {
        // The notify procedure only posts, so stopping the encoder here cannot wait for a thread
        // that waits for this lock.
        TUpdateBracket bracket(this);
        if (GetState() != ecsDisconnected) DoDisconnect();
    }
    TBaseEncoderConnection::BeforeDestruction();
    m_encoderSettings = nullptr;
}

std::unique_ptr<TMessageQueue> TAircheckEncoderConnection::CreateMessageQueue() {
    return std::make_unique<TDefaultMessageQueue>(Instance(), this);
}

TRef<IFileEncoderSettings> TAircheckEncoderConnection::GetEncoderSettings() {
    return TRef<IFileEncoderSettings>(m_encoderSettings.get());
}

void TAircheckEncoderConnection::HandleMessage(const TMessageRef& iMessage) {
    TBaseEncoderConnection::HandleMessage(iMessage);
    if (iMessage->GetMessageType() == kEncoderEndedMessage) {
        if (iMessage->GetDataCount() > 0)
            EncoderEnded(static_cast<sound::HENCODE>(iMessage->GetData(0).AsLongWord()));
    } else if (m_encoderSettings && iMessage->GetSender() == m_encoderSettings->GetObjectID()) {
        // Another format or bit rate: the running file is closed and the next one uses it. The
        // message comes after the change: one made before the file started is in it already.
        if (m_encoderHandle != 0 && m_encoderSettings->GetUpdateState() != m_settingsState)
            AddChangeFlags(kAircheckRestart);
    }
}

void TAircheckEncoderConnection::DoLoadConfig(S iCategory, S iSection) {
    TBaseEncoderConnection::DoLoadConfig(iCategory, iSection);
    TRef<IConfiguration> config = Config();
    SetDirectory(config->ReadString(iCategory, iSection, "Directory", GetDirectory()));
    SetFilenameFormat(config->ReadString(iCategory, iSection, "FilenameFormat", GetFilenameFormat()));
    SetSplitDuration(config->ReadInteger(iCategory, iSection, "SplitDuration", GetSplitDuration()));
    m_encoderSettings->LoadConfig(iCategory, iSection);
}

void TAircheckEncoderConnection::DoSaveConfig(S iCategory, S iSection) {
    TBaseEncoderConnection::DoSaveConfig(iCategory, iSection);
    TRef<IConfiguration> config = Config();
    {
        TReadBracket bracket(this);
        config->WriteString(iCategory, iSection, "Directory", m_directory);
        config->WriteString(iCategory, iSection, "FilenameFormat", m_filenameFormat);
        config->WriteInteger(iCategory, iSection, "SplitDuration", m_splitDuration);
    }
    m_encoderSettings->SaveConfig(iCategory, iSection);
}

void TAircheckEncoderConnection::DoConnect() { StartFile(); }

void TAircheckEncoderConnection::StartFile() {
    try {
        // Substituted values never make folders; the template's own "\" and "/" do.
        TExpandOptions options;
        options.Escaping = vePath;
        std::string name =
            ExpandVariables(m_filenameFormat, Instance(), nullptr, 0, Instance()->FakeNow(), "", options);
        std::replace(name.begin(), name.end(), '\\', '/');
        std::string path = IncludeTrailingPathDelimiter(ExpandDataFolder(Instance(), m_directory)) + name;
        // A folder that cannot be made is left to the encoder, whose message names the file.
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        m_settingsState = m_encoderSettings->GetUpdateState();
        m_fileEncoder = New<TBassFileEncoder>(Instance());
        m_encoderHandle = m_fileEncoder->SetupEncoder(GetEncoderSettings(), GetConnectionMixer(), path, m_splitDuration);
        m_startTick = TickCount64();
        sound::Encode_SetNotify(m_encoderHandle, &TAircheckEncoderConnection::NotifyProc, this);
        m_currentFile = path;
        AircheckLog(Instance(), lcInfo, Format("Encoding into %s", path));
        SetState(ecsConnected);
    } catch (const std::exception& e) {
        AircheckLog(Instance(), lcError, e.what());
        SetState(ecsError);
    }
}

void TAircheckEncoderConnection::NotifyProc(sound::HENCODE iHandle, uint32_t iStatus, void* iUser) {
    if (iStatus != sound::ENCODE_NOTIFY_ENCODER) return;
    // Runs on the encoder's own thread: never take the connection's lock here, only post. The
    // connection stops every encoder it started before it goes, and a stop returns only after
    // this procedure has run, so the connection is still alive.
    auto* self = static_cast<TAircheckEncoderConnection*>(iUser);
    self->Instance()->GetMessageDispatcher()->PostMessage(
        self->GetMessageHandle(),
        NewMessage(kEncoderEndedMessage, self->GetObjectID(), {TVariant(static_cast<uint32_t>(iHandle))}));
}

void TAircheckEncoderConnection::EncoderEnded(sound::HENCODE iHandle) {
    TUpdateBracket bracket(this);
    // An end that arrives after a stop or a newer file belongs to nobody.
    if (m_encoderHandle == 0 || iHandle != m_encoderHandle) return;
    StopEncoder();
    if (TickCount64() - m_startTick >= kRestartGuardMs) {
        StartFile();
        return;
    }
    AircheckLog(Instance(), lcError, "Aircheck: Encoder process died");
    // Nothing is recorded any more: shown as an error, not as connected.
    SetState(ecsError);
}

void TAircheckEncoderConnection::StopEncoder() {
    if (m_encoderHandle != 0) sound::Encode_Stop(m_encoderHandle);
    m_encoderHandle = 0;
    m_fileEncoder = nullptr;
}

void TAircheckEncoderConnection::DoDisconnect() {
    StopEncoder();
    SetState(ecsDisconnected);
}

} // namespace kestrova
