#include "core/rest/rest_request_builder.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace kestrova {

namespace {

std::string_view Trim(std::string_view text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// One entry of the Accept header; type stays empty when the entry can match no known type.
struct TAcceptEntry {
    std::string type;
    int64_t weight = 1000;
};

// The weight of q: the integer part of q × 1000; a q that is no number counts as 1. A q outside
// 0 to 1 counts as the nearer end, so that any header gives a weight an integer can hold.
int64_t WeightOf(std::string_view q) {
    double value = 0;
    auto [end, error] = std::from_chars(q.data(), q.data() + q.size(), value);
    if (error != std::errc() || end != q.data() + q.size() || !std::isfinite(value)) return 1000;
    return static_cast<int64_t>(std::trunc(std::clamp(value, 0.0, 1.0) * 1000));
}

TAcceptEntry ParseEntry(std::string_view entry) {
    TAcceptEntry result;
    size_t semicolon = entry.find(';');
    result.type = std::string(Trim(entry.substr(0, semicolon)));
    while (semicolon != std::string_view::npos) {
        entry.remove_prefix(semicolon + 1);
        semicolon = entry.find(';');
        std::string_view parameter = entry.substr(0, semicolon);
        size_t equals = parameter.find('=');
        std::string_view name = Trim(parameter.substr(0, equals));
        if (name != "q" || equals == std::string_view::npos) {
            result.type.clear();
            continue;
        }
        result.weight = WeightOf(Trim(parameter.substr(equals + 1)));
    }
    return result;
}

// The extension is the text from the last "." on, unless a "\" or ":" follows that ".".
size_t ExtensionStart(const std::string& document) {
    size_t dot = document.rfind('.');
    if (dot == std::string::npos) return std::string::npos;
    if (document.find_first_of("\\:", dot) != std::string::npos) return std::string::npos;
    return dot;
}

} // namespace

TRESTFormat FormatFromAccept(const std::string& iAccept) {
    std::vector<TAcceptEntry> entries;
    std::string_view rest = iAccept;
    for (;;) {
        size_t comma = rest.find(',');
        std::string_view entry = Trim(rest.substr(0, comma));
        if (!entry.empty()) entries.push_back(ParseEntry(entry));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TAcceptEntry& a, const TAcceptEntry& b) { return a.weight > b.weight; });
    for (const TAcceptEntry& entry : entries) {
        if (entry.type == "text/xml" || entry.type == "application/xml") return rfXML;
        if (entry.type == "application/json") return rfJSON;
    }
    return rfDefault;
}

TRESTRequest BuildRESTRequest(const std::string& iDocument, const std::string& iAccept,
                              const TRef<IStrings>& iParams) {
    TRESTRequest request;
    request.Document = iDocument;
    request.Resource = iDocument;
    request.Params = iParams;
    size_t extension = ExtensionStart(iDocument);
    if (extension != std::string::npos) {
        std::string_view text = std::string_view(iDocument).substr(extension);
        if (text == ".xml") request.Format = rfXML;
        else if (text == ".json") request.Format = rfJSON;
        request.Resource = iDocument.substr(0, extension);
    }
    if (request.Format == rfDefault) request.Format = FormatFromAccept(iAccept);
    return request;
}

} // namespace kestrova
