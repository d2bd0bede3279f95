/*
 * Chooses the URL a stream item opens and carries its time-out through both stored forms, XML and
 * the persistent tree. The writers skip a time-out of 0 or less and the readers answer 0 for a
 * missing one, so a negative value comes back as 0.
 */
#include "playlist/internal/stream_item_parts.h"

#include "core/number_text.h"
#include "core/variable_expansion.h"

#include <algorithm>
#include <cmath>
#include <climits>

namespace kestrova {

std::string StreamURLToOpen(const TInstanceRef& iInstance, IPlaylistItem& iItem,
                            const std::string& iURL) {
    if (!iItem.GetOptions().Contains(pioExpandVariables))
        return iURL;
    return ExpandVariables(iURL, iInstance, TRef<IInterface>(&iItem), 0, iInstance->FakeNow(), "");
}

void SaveStreamTimeout(const XmlElement& ioElement, int32_t iTimeout) {
    if (iTimeout > 0)
        XMLAddTextElement(ioElement, "Timeout", std::to_string(iTimeout));
}

void SaveStreamTimeout(const TRef<IPersistentObject>& ioTree, int32_t iTimeout) {
    if (iTimeout > 0)
        ioTree->SetNumber("Timeout", iTimeout);
}

int32_t LoadStreamTimeout(const XmlNode& iXML) {
    int32_t timeout = 0;
    // The loop runs on after a match, so the last of several "Timeout" elements counts.
    for (const XmlElement& child : iXML.ChildElements())
        if (child.NodeName() == "Timeout")
            timeout = StrToInt(child.Text());
    return timeout;
}

// A Timeout that is no finite number (a tree built by code, not read from text) counts as none.
int32_t LoadStreamTimeout(const TRef<IPersistentObject>& iTree) {
    const double value = iTree ? iTree->FindNumber("Timeout", 0) : 0;
    // Must precede the clamp, which lets a NaN through to the cast.
    if (!std::isfinite(value)) return 0;
    // Clamping keeps the cast in range: 1e10 gives 2147483647, 2.9 gives 2.
    return static_cast<int32_t>(std::clamp<double>(value, INT32_MIN, INT32_MAX));
}

} // namespace kestrova
