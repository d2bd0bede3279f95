/*
 * Gives the two kinds of cast connection their displayed address, listener query and stored
 * settings. For the listeners each builds a location under its read lock, fetches it and hands the
 * answer to StoreListenersFrom with an expression whose first group is the number. Loading and
 * saving let the base class handle its settings first, then add the one setting that is special to
 * the kind.
 */
#include "audio/streaming/shoutcast_encoder_connection.h"

#include "core/contracts/configuration.h"
#include "core/format.h"
#include "core/net/id_http_ex.h"
#include "core/number_text.h"
#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TShoutcastEncoderConnection)
KESTROVA_CLASS_IMPL(TIcecastEncoderConnection)

namespace {

// The location with user and password in its user information: the HTTP client hands them to
// libcurl apart from the URL, and neither appears in its error texts.
std::string CastQueryLocation(const std::string& iUser, const std::string& iPassword, const std::string& iHost,
                              int32_t iPort, const std::string& iPathAndQuery) {
    // User and password are encoded so that their own ":", "@" or "/" cannot be taken for
    // separators: "a:b@c" becomes "a%3Ab%40c". The path and query go in unchanged, so the caller
    // must encode the values in them.
    return Format("http://%s:%s@%s:%d%s", URLEncode(iUser), URLEncode(iPassword), iHost, iPort, iPathAndQuery);
}

} // namespace

std::string TShoutcastEncoderConnection::GetClassDescription() { return _("Shoutcast"); }

std::string TShoutcastEncoderConnection::GetServerAddress() {
    // Keeps host, port and stream ID from one state while the text is put together.
    TReadBracket bracket(this);
    if (m_streamID.empty()) return Format("%s:%d", GetHostname(), GetPort());
    return Format("%s:%d,%s", GetHostname(), GetPort(), m_streamID);
}

void TShoutcastEncoderConnection::UpdateListeners() {
    std::string location;
    {
        // The inner block ends the read lock before the request; otherwise a slow server would
        // hold up anyone changing the settings.
        TReadBracket bracket(this);
        location = CastQueryLocation("admin", GetPassword(), GetHostname(), GetPort(), "/admin.cgi?mode=viewxml");
    }
    const std::string answer = TIdHTTPEx(Instance()).Get(location);
    StoreListenersFrom(answer, "\\<CURRENTLISTENERS\\>(\\d+)\\<\\/CURRENTLISTENERS\\>", "CURRENTLISTENERS");
}

void TShoutcastEncoderConnection::DoLoadConfig(S iCategory, S iSection) {
    TBaseShoutcastEncoderConnection::DoLoadConfig(iCategory, iSection);
    // The current ID is the default, so a section without "StreamID" leaves it as it was.
    SetStreamID(Config()->ReadString(iCategory, iSection, "StreamID", GetStreamID()));
}

void TShoutcastEncoderConnection::DoSaveConfig(S iCategory, S iSection) {
    TBaseShoutcastEncoderConnection::DoSaveConfig(iCategory, iSection);
    Config()->WriteString(iCategory, iSection, "StreamID", GetStreamID());
}

std::string TIcecastEncoderConnection::GetClassDescription() { return _("Icecast"); }

std::string TIcecastEncoderConnection::GetMountPath() {
    const std::string mount = GetMount();
    // The test for empty must come first, since front() on an empty string is undefined. "live"
    // becomes "/live", while "/live" stays.
    return !mount.empty() && mount.front() == '/' ? mount : "/" + mount;
}

std::string TIcecastEncoderConnection::GetServerAddress() {
    // GetMountPath reads the mount through LockedGet inside this bracket, so the read lock has to
    // allow nesting.
    TReadBracket bracket(this);
    return Format("%s:%d%s", GetHostname(), GetPort(), GetMountPath());
}

std::string TIcecastEncoderConnection::GetListenerQueryURL() {
    TReadBracket bracket(this);
    // Encoding turns "/live" into "%2Flive" and keeps a "&" in the mount from starting another
    // parameter.
    return Format("http://%s:%d/admin/listclients?mount=%s", GetHostname(), GetPort(), URLEncode(GetMountPath()));
}

void TIcecastEncoderConnection::UpdateListeners() {
    std::string location;
    {
        TReadBracket bracket(this);
        // Builds the same path and query as GetListenerQueryURL, but separately; a change to one
        // belongs in the other too.
        location = CastQueryLocation("source", GetPassword(), GetHostname(), GetPort(),
                                     "/admin/listclients?mount=" + URLEncode(GetMountPath()));
    }
    const std::string answer = TIdHTTPEx(Instance()).Get(location);
    StoreListenersFrom(answer, "\\<Listeners\\>(\\d+)\\<\\/Listeners\\>", "Listeners");
}

void TIcecastEncoderConnection::DoLoadConfig(S iCategory, S iSection) {
    TBaseShoutcastEncoderConnection::DoLoadConfig(iCategory, iSection);
    SetMount(Config()->ReadString(iCategory, iSection, "Mount", GetMount()));
}

void TIcecastEncoderConnection::DoSaveConfig(S iCategory, S iSection) {
    TBaseShoutcastEncoderConnection::DoSaveConfig(iCategory, iSection);
    Config()->WriteString(iCategory, iSection, "Mount", GetMount());
}

} // namespace kestrova
