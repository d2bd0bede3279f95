/*
 * Answers GET requests about the encoder with JSON or plain text and passes a posted stream title
 * to the connection list. The base class's handler runs first for both kinds of request. A GET
 * path is then compared with the fixed paths as a whole, and after those with the pattern table,
 * where the first match ends the work. Values are read from the live encoder on each request, with
 * nothing cached between requests. A path that fits nowhere leaves the response as the base
 * handler left it.
 */
#include "audio/streaming/encoder_rest_plugin.h"

#include "audio/streaming/bass_streaming_module_intf.h"
#include "core/interface_cast.h"
#include "core/kestrova_reg_expr.h"
#include "core/module_lookup.h"
#include "core/number_text.h"
#include "core/persistent_storage.h"
#include "core/translate.h"
#include "sound/encode/cast.h"

#include <array>

namespace kestrova {

KESTROVA_CLASS_IMPL(TEncoderRESTPlugin)

namespace {

enum class TEncoderRESTField { Summary, Name, Enabled, Connected, Listeners };

// HandleGet reads group 1 as the connection's index whichever row matched, so a new row must
// capture the index first. The words after the number differ from their first letters on, so at
// most one row fits a path.
struct TEncoderRESTPattern {
    const char* expression;
    TEncoderRESTField field;
};

// Tried in this order, anchored at the start only.
constexpr std::array<TEncoderRESTPattern, 5> kEncoderRESTPatterns = {{
    {"^/encoder/connection/(\\d+)/summary", TEncoderRESTField::Summary},
    {"^/encoder/connection/(\\d+)/name", TEncoderRESTField::Name},
    {"^/encoder/connection/(\\d+)/enabled", TEncoderRESTField::Enabled},
    {"^/encoder/connection/(\\d+)/connected", TEncoderRESTField::Connected},
    {"^/encoder/connection/(\\d+)/listeners", TEncoderRESTField::Listeners},
}};

} // namespace

TEncoderRESTPlugin::TEncoderRESTPlugin(const TInstanceRef& iInstance) : TBaseRESTPlugin(iInstance) {
    const TRef<IBassStreamingModule> module =
        SupportsOrRaise<IBassStreamingModule>(FindModule(Instance(), IBassStreamingModule::IID, true));
    // The encoder must be fetched first: the lock below is the same object seen through its
    // IUpdateObject interface, not a separate mutex.
    m_encoder = module->GetEncoder();
    m_encoderLock = SupportsOrRaise<IUpdateObject>(m_encoder);
}

std::string TEncoderRESTPlugin::GetClassDescription() { return _("Encoder status"); }

TRef<IPersistentObject> TEncoderRESTPlugin::ConnectionToJSON(int32_t iIndex) {
    const TRef<IEncoderConnection> connection = m_encoder->GetConnections()->GetItem(iIndex);
    // One bracket spans all four reads, so the values describe the same moment. For the whole
    // summary the encoder's lock is already held here, which makes the lock order encoder first,
    // then connection.
    TReadBracket bracket(connection.get());
    TRef<IPersistentObject> json = CreatePersistentObject();
    json->SetString("Name", connection->GetCaption());
    json->SetBoolean("Enabled", connection->GetEnabled());
    // Connecting and Error give false just as Disconnected does.
    json->SetBoolean("Connected", connection->GetState() == ecsConnected);
    json->SetInteger("Listeners", connection->GetListeners());
    return json;
}

void TEncoderRESTPlugin::HandleGet(const TRESTRequest& iRequest, TRESTResponse& oResponse) {
    TBaseRESTPlugin::HandleGet(iRequest, oResponse);
    const std::string& path = iRequest.Document;
    const TRef<IEncoderConnectionList> connections = m_encoder->GetConnections();
    if (path == "/encoder/summary") {
        TRef<IPersistentObject> json = CreatePersistentObject();
        TRef<IPersistentArray> array = json->CreateArray("Connections");
        // Wider than the int32_t of a single count: two connections with 2000000000 listeners each
        // add up to 4000000000, which would overflow 32 bits.
        int64_t listeners = 0;
        {
            TReadBracket bracket(m_encoderLock.get());
            for (int32_t i = 0; i < connections->GetCount(); ++i) {
                array->Add(TRef<IPersistentStorage>(ConnectionToJSON(i).get()));
                listeners += connections->GetItem(i)->GetListeners();
            }
        }
        // This is the encoder's own state, from a different enumeration than the connections'
        // states. It is read after the loop's bracket has ended and is not derived from the
        // entries in the array.
        json->SetBoolean("Connected", m_encoder->GetState() == esConnected);
        json->SetInteger("Listeners", listeners);
        SetResponseJSON(oResponse, TRef<IPersistentStorage>(json.get()));
        return;
    }
    if (path == "/encoder/connected") {
        SetResponseBoolean(oResponse, m_encoder->GetState() == esConnected, "text/plain");
        return;
    }
    if (path == "/encoder/listeners") {
        int64_t listeners = 0;
        {
            TReadBracket bracket(m_encoderLock.get());
            for (int32_t i = 0; i < connections->GetCount(); ++i) listeners += connections->GetItem(i)->GetListeners();
        }
        SetResponseInteger(oResponse, listeners, "text/plain");
        return;
    }
    for (const TEncoderRESTPattern& pattern : kEncoderRESTPatterns) {
        TKestrovaRegExpr expression(pattern.expression);
        expression.SetInputString(path);
        // At least one digit is required, so "/encoder/connection//name" matches no row and ends
        // without an answer set here. "/encoder/connection/2/listeners" captures "2" and asks the
        // third connection.
        if (!expression.Exec()) continue;
        // Too large for an integer: the conversion's error; outside the list: the list's.
        const int32_t index = StrToInt(expression.Match(1));
        switch (pattern.field) {
        case TEncoderRESTField::Summary:
            // Several values need ConnectionToJSON's bracket; the cases below read one value
            // through one getter and take none of their own.
            SetResponseJSON(oResponse, TRef<IPersistentStorage>(ConnectionToJSON(index).get()));
            break;
        case TEncoderRESTField::Name:
            SetResponseText(oResponse, connections->GetItem(index)->GetCaption(), "text/plain");
            break;
        case TEncoderRESTField::Enabled:
            SetResponseBoolean(oResponse, connections->GetItem(index)->GetEnabled(), "text/plain");
            break;
        case TEncoderRESTField::Connected:
            SetResponseBoolean(oResponse, connections->GetItem(index)->GetState() == ecsConnected, "text/plain");
            break;
        case TEncoderRESTField::Listeners:
            SetResponseInteger(oResponse, connections->GetItem(index)->GetListeners(), "text/plain");
            break;
        }
        return;
    }
}

void TEncoderRESTPlugin::HandlePost(const TRESTRequest& iRequest, TRESTResponse& oResponse) {
    TBaseRESTPlugin::HandlePost(iRequest, oResponse);
    if (iRequest.Document != "/encoder/streamtitle") return;
    std::string title;
    bool immediately = false;
    // Without parameters the title stays empty and is still sent on, with immediately off.
    if (iRequest.Params) {
        title = iRequest.Params->GetValue("title");
        // Only the exact text "1" switches this on; "true" or "yes" count as off.
        immediately = iRequest.Params->GetValue("immediately") == "1";
    }
    // Outside input bound for every cast server: no control characters, bounded length.
    m_encoder->GetConnections()->SetStreamTitle(sound::CastCleanText(title, kStreamTitleLimit), immediately);
    // Reached only when SetStreamTitle returned, so an exception from it never yields "ok".
    SetResponseText(oResponse, "ok", "text/plain");
}

} // namespace kestrova
