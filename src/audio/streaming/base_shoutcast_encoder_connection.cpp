/*
 * Runs the encoder program of a cast connection and keeps its link to the streaming server up from
 * a thread of its own. ConnectThreadExecute repeats ConnectPass, which notices a lost stream,
 * connects through TryConnect and refreshes the listener count. Starting the program and logging
 * in happen outside the lock, on settings copied into a TCastAttempt. m_activation grows at a
 * connect, a disconnect and a change of mix under a running encoder, so an attempt can tell that
 * its result is outdated and a delay can end early. Titles go out at once or as a delayed message
 * to the object itself.
 */
#include "audio/streaming/base_shoutcast_encoder_connection.h"

#include "audio/encoder/encoder_command_text.h"
#include "core/base_message.h"
#include "core/clock.h"
#include "core/contracts/configuration.h"
#include "core/contracts/logger.h"
#include "core/enum_config.h"
#include "core/enum_table.h"
#include "core/format.h"
#include "core/kestrova_reg_expr.h"
#include "core/message_queue.h"
#include "core/simple_thread.h"
#include "core/translate.h"
#include "core/variable_expansion.h"
#include "sound/bass_errors.h"
#include "sound/encode/cast.h"
#include "sound/sound.h"

#include <limits>

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseShoutcastEncoderConnection)

namespace {

// The program is fed 16-bit samples without a header, converted from the mixer's floats. The pull
// thread already sets the pace, so the cast needs no rate limit of its own, and the encoder is
// freed along with the mixer.
constexpr uint32_t kCastEncoderFlags =
    sound::ENCODE_NOHEAD | sound::ENCODE_FP_16BIT | sound::ENCODE_CAST_NOLIMIT | sound::ENCODE_AUTOFREE;

// The settings an attempt works with, taken under the lock.
struct TCastAttempt {
    sound::TEncodeCommand command;
    std::string content;
    std::string server;
    sound::HSTREAM mixer = 0;
    std::string password;
    std::string title;
    std::string genre;
    std::string description;
    std::string url;
    std::string headers;
    int32_t bitrate = 0;
    bool isPublic = true;
    // Value of m_activation when the copy was made; a different value after the attempt makes its
    // result void.
    uint64_t activation = 0;
};

// An answer text as a warning may quote it: no control characters, at most iLimit characters.
std::string CastQuotedAnswer(const std::string& iAnswer, size_t iLimit) {
    std::string clean = sound::CastCleanText(iAnswer);
    size_t characters = 0;
    for (size_t i = 0; i < clean.size(); ++i) {
        // Continuation bytes of UTF-8 do not count, so the cut falls between characters: "aéb"
        // with a limit of 2 is cut at byte 3 and gives "aé".
        if ((static_cast<unsigned char>(clean[i]) & 0xC0) == 0x80) continue;
        if (characters == iLimit) {
            clean.resize(i);
            break;
        }
        ++characters;
    }
    return clean;
}

void CastLog(const TInstanceRef& iInstance, TLogCategory iCategory, const std::string& iText) {
    if (TRef<ILogger> logger = iInstance->GetLogger()) logger->SystemLog(iCategory, iText);
}

} // namespace

TBaseShoutcastEncoderConnection::TBaseShoutcastEncoderConnection(const TInstanceRef& iInstance)
    : TBaseBassEncEncoderConnection(iInstance), m_includeItemTypes(AllEnumValues<TPlaylistItemType>()) {}

TBaseShoutcastEncoderConnection::~TBaseShoutcastEncoderConnection() = default;

// The thread runs from here on, also while disconnected; a pass then finds nothing to connect and
// at most resets the listener count.
void TBaseShoutcastEncoderConnection::AfterConstruction() {
    TBaseBassEncEncoderConnection::AfterConstruction();
    m_connectThread = std::make_unique<TSimpleThread>(
        "EncoderConnectThread", [this](TSimpleThread& t) { ConnectThreadExecute(t); }, true);
    m_connectThread->Start();
}

void TBaseShoutcastEncoderConnection::BeforeDestruction() {
    // The thread goes first (an attempt under way ends with its time-out and stops what it
    // started); then the base deactivates, which stops a running encoder.
    if (m_connectThread) m_connectThread->WaitFor();
    m_connectThread.reset();
    TBaseBassEncEncoderConnection::BeforeDestruction();
}

// Stops a running encoder before the base frees the mixer it is attached to. The bracket covers
// both, so a thread woken here cannot copy its settings until the new mixer is in place.
void TBaseShoutcastEncoderConnection::SetEncoderStream(sound::HSTREAM iValue) {
    TUpdateBracket bracket(this);
    if (iValue != GetEncoderStream() && m_encoderHandle != 0) {
        sound::Encode_Stop(m_encoderHandle);
        m_encoderHandle = 0;
        CastLog(Instance(), lcInfo, Format(_("Encoder disconnected from %s"), GetServerAddress()));
        // On a new mix the next attempt starts at once; without one there is nothing to send.
        if (GetState() == ecsConnected) SetState(ecsConnecting);
        if (iValue != 0) {
            ++m_activation;
            if (m_connectThread) m_connectThread->WakeUp();
        }
    }
    TBaseBassEncEncoderConnection::SetEncoderStream(iValue);
}

std::unique_ptr<TMessageQueue> TBaseShoutcastEncoderConnection::CreateMessageQueue() {
    return std::make_unique<TDefaultMessageQueue>(Instance(), this);
}

std::string TBaseShoutcastEncoderConnection::GetContentType() {
    TReadBracket bracket(this);
    return FormatContentType(GetMimeType());
}

std::string TBaseShoutcastEncoderConnection::DoGetCaption() {
    return Format("%s - %s", GetClass().GetClassDescription(), GetServerAddress());
}

void TBaseShoutcastEncoderConnection::DoLoadConfig(S iCategory, S iSection) {
    TBaseBassEncEncoderConnection::DoLoadConfig(iCategory, iSection);
    TRef<IConfiguration> config = Config();
    // The current value is the default for these keys, so a missing key changes nothing. Delays
    // are not limited here but where they are used.
    SetPassword(config->ReadPassword(iCategory, iSection, "Password", GetPassword()));
    SetLogFormat(config->ReadString(iCategory, iSection, "LogFormat", GetLogFormat()));
    SetTitleUpdateDelay(config->ReadInteger(iCategory, iSection, "TitleUpdateDelay", GetTitleUpdateDelay()));
    SetIncludeItemTypes(
        ReadPlaylistItemTypes(*config, iCategory, iSection, "IncludeItemTypes", GetIncludeItemTypes()));
    SetPublic(config->ReadOnOff(iCategory, iSection, "Public", GetPublic()));
    SetNoStreaming(config->ReadOnOff(iCategory, iSection, "NoStreaming", GetNoStreaming()));
    SetConnectDelay(config->ReadInteger(iCategory, iSection, "ConnectDelay", GetConnectDelay()));
    SetReconnectDelay(config->ReadInteger(iCategory, iSection, "ReconnectDelay", GetReconnectDelay()));
}

void TBaseShoutcastEncoderConnection::DoSaveConfig(S iCategory, S iSection) {
    TBaseBassEncEncoderConnection::DoSaveConfig(iCategory, iSection);
    TRef<IConfiguration> config = Config();
    TReadBracket bracket(this);
    config->WritePassword(iCategory, iSection, "Password", m_password);
    config->WriteString(iCategory, iSection, "LogFormat", m_logFormat);
    config->WriteInteger(iCategory, iSection, "TitleUpdateDelay", m_titleUpdateDelay);
    WritePlaylistItemTypes(*config, iCategory, iSection, "IncludeItemTypes", m_includeItemTypes,
                           AllEnumValues<TPlaylistItemType>());
    config->WriteOnOff(iCategory, iSection, "Public", m_public);
    config->WriteOnOff(iCategory, iSection, "NoStreaming", m_noStreaming);
    config->WriteInteger(iCategory, iSection, "ConnectDelay", m_connectDelay);
    config->WriteInteger(iCategory, iSection, "ReconnectDelay", m_reconnectDelay);
}

// Called inside Activate's bracket, so it only wakes the thread; connecting here would hold the
// lock for as long as the server takes.
void TBaseShoutcastEncoderConnection::DoConnect() {
    ++m_activation;
    if (m_connectThread) m_connectThread->WakeUp();
}

void TBaseShoutcastEncoderConnection::DoDisconnect() {
    // An attempt under way has not stored its handle yet. If the connection is activated again
    // before it ends, the state is connecting once more and only this number shows that the
    // attempt is outdated.
    ++m_activation;
    if (m_encoderHandle == 0) return;
    sound::Encode_Stop(m_encoderHandle);
    m_encoderHandle = 0;
    CastLog(Instance(), lcInfo, Format(_("Encoder disconnected from %s"), GetServerAddress()));
}

void TBaseShoutcastEncoderConnection::ConnectThreadExecute(TSimpleThread& iThread) {
    while (!iThread.Terminated() && !Closed()) {
        // Taken before the pass, so an activation during the pass still cuts the delay short.
        const uint64_t activation = LockedGet(m_activation);
        const int sleepMs = ConnectPass();
        // The whole delay, unless a new activation (or a new mix) since the pass began wants the
        // next pass at once: a wake-up the pass itself has seen to ends nothing.
        const int64_t due = TickCount64() + sleepMs;
        // The due time is fixed, so a wake-up without a new activation resumes the rest: 5000 ms
        // interrupted after 2000 leaves 3000. A delay of 0 skips the sleep altogether.
        for (int64_t left = sleepMs; left > 0 && !iThread.Terminated() && !Closed(); left = due - TickCount64()) {
            iThread.Sleep(static_cast<int>(left));
            if (LockedGet(m_activation) != activation) break;
        }
    }
}

int TBaseShoutcastEncoderConnection::ConnectPass() {
    sound::HENCODE lost = 0;
    int32_t lostCode = 0;
    int32_t reconnectDelay = 0;
    {
        TUpdateBracket bracket(this);
        // A running stream that stopped: the program ended or the server went away.
        if (GetState() == ecsConnected && !m_noStreaming) {
            // Not reached with NoStreaming, whose connected state has no encoder behind it.
            const uint32_t active = sound::Encode_IsActive(m_encoderHandle);
            if (active != sound::ACTIVE_PLAYING) {
                lost = m_encoderHandle;
                lostCode = static_cast<int32_t>(active);
                reconnectDelay = m_reconnectDelay;
                // Cleared under the lock, so a Deactivate in the meantime does not stop the same
                // handle again.
                m_encoderHandle = 0;
                SetState(ecsConnecting);
                CastLog(Instance(), lcError,
                        Format(_("Lost encoder connection: error code %d. Reconnect in %d seconds."), lostCode,
                               reconnectDelay));
            }
        }
    }
    if (lost != 0) {
        // Outside the lock: the program may take its time to finish.
        sound::Encode_Stop(lost);
        // No new attempt in this round; the state is connecting again, so the next round makes it
        // after the reconnect delay. A delay of 30 gives 30000 ms, a negative one 0.
        return std::max(0, reconnectDelay) * 1000;
    }
    // A failed attempt is logged and leaves the state at connecting, which is what makes the next
    // round try again.
    if (GetState() == ecsConnecting) TryConnect();
    bool count;
    {
        TUpdateBracket bracket(this);
        count = GetCountListeners();
        if (!count) SetListeners(0);
    }
    if (count && GetState() == ecsConnected) {
        try {
            UpdateListeners();
        } catch (const std::exception& e) {
            TUpdateBracket bracket(this);
            // Passwords are masked before the text is shortened, so a cut cannot hide part of a
            // URL from the mask.
            CastLog(Instance(), lcWarning,
                    Format(_("Error fetching listener data for %s: %s"), GetServerAddress(),
                           CastQuotedAnswer(MaskUrlPasswords(e.what()), kTitleLimit)));
            SetListeners(0);
        }
    }
    // The connect delay spaces the retries and also the checks for a lost stream and the listener
    // queries.
    return std::max(0, GetConnectDelay()) * 1000;
}

// Works in three steps: copy the settings under the lock, start the program and log in without it,
// then store the handle under the lock again. A failure while copying or connecting is logged and
// leaves the state at connecting.
void TBaseShoutcastEncoderConnection::TryConnect() {
    TCastAttempt attempt;
    try {
        {
            TUpdateBracket bracket(this);
            // Checked again, as the state may have changed since ConnectPass looked.
            if (GetState() != ecsConnecting) return;
            // Reports the connection as up without starting a program.
            if (m_noStreaming) {
                SetState(ecsConnected);
                return;
            }
            attempt.activation = m_activation;
            attempt.server = GetServerAddress();
            attempt.command = GetEncoderCommand();
            attempt.content = sound::CastCleanText(GetContentType());
            attempt.mixer = GetConnectionMixer();
            attempt.password = m_password;
            attempt.title = sound::CastCleanText(GetTitle());
            attempt.genre = sound::CastCleanText(GetGenre());
            attempt.description = sound::CastCleanText(GetDescription());
            attempt.url = sound::CastCleanText(GetURL());
            // Configuration text reaches header lines: no line ends or other controls in it.
            attempt.headers = "icy-aim:" + sound::CastCleanText(GetAIM()) + "\r\n" + "icy-irc:" +
                              sound::CastCleanText(GetIRC()) + "\r\n" + "icy-icq:" +
                              sound::CastCleanText(GetICQ()) + "\r\n";
            attempt.bitrate = GetBitrate();
            attempt.isPublic = m_public;
        }
    } catch (const std::exception& e) {
        CastLog(Instance(), lcError, e.what());
        return;
    }

    // Stays 0 until the program runs, which tells the handler below whether there is anything to
    // stop.
    sound::HENCODE handle = 0;
    try {
        CastLog(Instance(), lcInfo, Format(_("Encoder connecting to %s"), attempt.server));
        handle = StartEncoderProcess(attempt.mixer, attempt.command, kCastEncoderFlags);
        if (!sound::Encode_CastInit(handle, attempt.server, attempt.password, attempt.content, attempt.title,
                                    attempt.url, attempt.genre, attempt.description, attempt.headers,
                                    static_cast<uint32_t>(std::max(0, attempt.bitrate)), attempt.isPublic))
            throw Exception(Format(_("Error connecting to streaming server %s: %s"), attempt.server,
                                   BassErrorText(sound::ErrorGetCode())));
        // A login can succeed and the link still be gone a moment later, so the encoder must be
        // running before it counts as connected.
        if (sound::Encode_IsActive(handle) != sound::ACTIVE_PLAYING)
            throw Exception(Format(_("Connection dropped by streaming server %s, other source active? (%s)"),
                                   attempt.server, BassErrorText(sound::ErrorGetCode())));
        bool applied = false;
        {
            TUpdateBracket bracket(this);
            // Deactivated (or restarted) while the attempt ran: its result belongs to nobody.
            if (GetState() == ecsConnecting && m_activation == attempt.activation && !Closed()) {
                m_encoderHandle = handle;
                // An item title that came while no encoder ran was not sent; the latest one goes
                // out now.
                if (!m_currentTitle.empty()) sound::Encode_CastSetTitle(handle, m_currentTitle, "");
                SetState(ecsConnected);
                CastLog(Instance(), lcInfo, Format(_("Encoder established connection to %s"), attempt.server));
                applied = true;
            }
        }
        if (!applied) sound::Encode_Stop(handle);
    } catch (const std::exception& e) {
        if (handle != 0) sound::Encode_Stop(handle);
        CastLog(Instance(), lcError, e.what());
    }
}

// Runs inside ItemStarted's bracket. The title is kept even when no encoder runs, for TryConnect
// to send after the next connect.
void TBaseShoutcastEncoderConnection::DoItemStarted(const TRef<IPlaylistItem>& iItem, TRegion /*iRegion*/) {
    if (!iItem || iItem->GetOptions().Contains(pioNoLogging)) return;
    if (!Instance()->GetOnAir() && Instance()->GetOptions().Contains(goNoLoggingOffAir)) return;
    if (!m_includeItemTypes.Contains(iItem->GetItemType())) return;
    // Tags are outside input: controls out, length bounded.
    m_currentTitle = sound::CastCleanText(
        ExpandVariables(m_logFormat, Instance(), TRef<IInterface>(iItem.get()), 0, Instance()->FakeNow(), ""),
        kTitleLimit);
    if (m_titleUpdateDelay < 1)
        SendTitleNow(m_currentTitle);
    else
        PostTitle(m_currentTitle);
}

// The title is not stored in m_currentTitle, so after a reconnect the last item's title is sent,
// not this one.
void TBaseShoutcastEncoderConnection::DoSetStreamTitle(const std::string& iTitle, bool iImmediately) {
    TUpdateBracket bracket(this);
    if (iImmediately || m_titleUpdateDelay < 1)
        SendTitleNow(iTitle);
    else
        PostTitle(iTitle);
}

// Needs the caller's bracket, so the handle cannot be stopped between the test and the call.
// Without an encoder nothing is sent.
void TBaseShoutcastEncoderConnection::SendTitleNow(const std::string& iTitle) {
    // Hands the title to the cast's sender and returns at once.
    if (m_encoderHandle != 0) sound::Encode_CastSetTitle(m_encoderHandle, iTitle, "");
}

// The title travels inside the message, so a later title does not replace it; a delay of 5 becomes
// 5000 ms.
void TBaseShoutcastEncoderConnection::PostTitle(const std::string& iTitle) {
    Instance()->GetMessageDispatcher()->PostMessageDelayed(
        GetMessageHandle(), m_titleUpdateDelay * 1000, NewMessage("TITLEUPDATE", GetObjectID(), {TVariant(iTitle)}));
}

void TBaseShoutcastEncoderConnection::HandleMessage(const TMessageRef& iMessage) {
    TBaseBassEncEncoderConnection::HandleMessage(iMessage);
    // The count check guards the read of entry 0 below, which holds the title.
    if (iMessage->GetMessageType() != "TITLEUPDATE" || iMessage->GetDataCount() < 1) return;
    TUpdateBracket bracket(this);
    // A delayed title that arrives while the connection is down is dropped.
    SendTitleNow(iMessage->GetData(0).AsString());
}

// The first group of iPattern must capture the digits, and the match ignores case. iNode appears
// only in the error text.
void TBaseShoutcastEncoderConnection::StoreListenersFrom(const std::string& iAnswer, const std::string& iPattern,
                                                         const std::string& iNode) {
    TKestrovaRegExpr expression("(?i)" + iPattern);
    expression.SetInputString(iAnswer);
    if (!expression.Exec())
        throw Exception(Format("Cannot find %s node in XML: %s", iNode, CastQuotedAnswer(iAnswer, kAnswerQuoteLimit)));
    // Eleven digits are refused before std::stoll sees them; 2147483648 has ten, converts, and is
    // then refused as larger than 2147483647.
    const std::string digits = expression.Match(1);
    // "\d+" may be longer than any count: not a number then.
    if (digits.size() > 10 || std::stoll(digits) > std::numeric_limits<int32_t>::max())
        throw EConvertError(Format("'%s' is not a valid integer value", digits));
    SetListeners(static_cast<int32_t>(std::stoll(digits)));
}

} // namespace kestrova
