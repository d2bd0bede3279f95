/*
 * Gives REST plug-ins the setters through which they answer. The XML, JSON, integer and boolean
 * setters turn their value into text and hand it to SetResponseText, the one place that fills the
 * response and marks it handled.
 */
#include "core/rest/base_rest_plugin.h"

#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseRESTPlugin)

std::string TBaseRESTPlugin::ClassIDFromClassName(std::string_view iClassName) {
    return ClassNameStem(iClassName, "RESTPlugin");
}

std::string TBaseRESTPlugin::GetClassTypeDescription() { return _("REST plugin"); }

void TBaseRESTPlugin::SetResponseText(TRESTResponse& oResponse, const std::string& iContent,
                                      const std::string& iContentType) {
    oResponse.Content = iContent;
    oResponse.ContentType = iContentType;
    oResponse.Handled = true;
}

void TBaseRESTPlugin::SetResponseXML(TRESTResponse& oResponse, const TRef<XmlDocument>& iDocument) {
    // The text is complete before SetResponseText starts, so an exception while rendering leaves
    // the response as it was.
    SetResponseText(oResponse, XMLToUTF8Text(iDocument, ofIndent), "application/xml");
}

void TBaseRESTPlugin::SetResponseJSON(TRESTResponse& oResponse, const TRef<IPersistentStorage>& iJSON) {
    SetResponseText(oResponse, iJSON->AsJSon(true, true), "application/json");
}

void TBaseRESTPlugin::SetResponseInteger(TRESTResponse& oResponse, int64_t iValue,
                                         const std::string& iContentType) {
    SetResponseText(oResponse, std::to_string(iValue), iContentType);
}

void TBaseRESTPlugin::SetResponseBoolean(TRESTResponse& oResponse, bool iValue,
                                         const std::string& iContentType) {
    // A boolean goes out as "1" or "0", not as "true" or "false", whatever content type the caller
    // names.
    SetResponseText(oResponse, iValue ? "1" : "0", iContentType);
}

} // namespace kestrova
