#include "core/rest/base_rest_plugin.h"

#include "core/translate.h"

namespace kestrova {

KESTROVA_CLASS_IMPL(TBaseRESTPlugin)

std::string TBaseRESTPlugin::ClassIDFromName(const std::string& iClassName) {
    static constexpr std::string_view kSuffix = "RESTPlugin";
    std::string id = iClassName;
    if (!id.empty() && id.front() == 'T') id.erase(0, 1);
    if (id.size() >= kSuffix.size() && id.compare(id.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0)
        id.erase(id.size() - kSuffix.size());
    return id;
}

std::string TBaseRESTPlugin::GetClassTypeDescription() { return _("REST plugin"); }

void TBaseRESTPlugin::SetResponseText(TRESTResponse& oResponse, const std::string& iContent,
                                      const std::string& iContentType) {
    oResponse.Content = iContent;
    oResponse.ContentType = iContentType;
    oResponse.Handled = true;
}

void TBaseRESTPlugin::SetResponseXML(TRESTResponse& oResponse, const TRef<XmlDocument>& iDocument) {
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
    SetResponseText(oResponse, iValue ? "1" : "0", iContentType);
}

} // namespace kestrova
