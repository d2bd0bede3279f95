#pragma once
// Clipboard helpers over QClipboard. Formats are numbers as the program's callers know them:
// cfText and cfFiles are the standard ones, and a registered name gets a number from $C000 in a
// table of this process and is used unchanged as the MIME format. Between OpenAppClipboard and
// CloseAppClipboard the set operations fill one QMimeData, which closing hands to the
// clipboard. GUI thread only.

#include "core/contracts/strings.h"
#include "core/xml.h"

#include <cstdint>
#include <string>

namespace kestrova {

using TClipboardFormat = uint16_t;

inline constexpr TClipboardFormat cfText = 1;   // text/plain
inline constexpr TClipboardFormat cfFiles = 15; // text/uri-list

// The same name answers the same number; raises ERangeError when the table is full.
TClipboardFormat RegisterClipboardFormatName(const std::string& name);
// The MIME format of a number; "" for one never registered.
std::string ClipboardFormatMime(TClipboardFormat format);

bool OpenAppClipboard(); // false when already open
void ClearClipboard();   // the clipboard is emptied when it is closed
void CloseAppClipboard();

// Closes the clipboard on every path out of the block that opened it, also when filling it raises.
class TClipboardCloser {
public:
    TClipboardCloser() = default;
    TClipboardCloser(const TClipboardCloser&) = delete;
    TClipboardCloser& operator=(const TClipboardCloser&) = delete;
    ~TClipboardCloser() { CloseAppClipboard(); }
};

void SetClipboardText(TClipboardFormat format, const std::string& text);
// Does nothing for an empty list.
void SetClipboardFiles(const TRef<IStrings>& files);

bool ClipboardHasFormat(TClipboardFormat format);
bool ClipboardHasFiles();
// Raise "Cannot read clipboard data: %d" when the clipboard holds no such data.
TRef<XmlDocument> GetClipboardXML(TClipboardFormat format);
TRef<IStrings> GetClipboardFiles();

} // namespace kestrova
