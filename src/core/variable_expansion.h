#pragma once
// Variables in configured texts: the names of log files and recordings, stream URLs, the lines
// and URLs of log interfaces, action texts ... A variable is "%" with a one-character code and
// an optional parameter in braces ("%Y", "%R{station}"); its value comes from a date-time, a
// playlist item, a number, a free text or the instance's runtime data. Values are inserted once
// and never expanded again.

#include "core/contracts/instance_data.h"
#include "core/date_time.h"
#include "core/format_settings.h"
#include "core/interface.h"

#include <string>

namespace kestrova {

// What a substituted value may not do to the text it lands in. The template's own text is
// never changed.
enum TVariableEscaping {
    veNone, // values as they stand: plain texts
    vePath, // "/" and "\" become "_", and so does a value that is "." or "..": file names
    veURL,  // percent-encoded (URLEncode): query strings and URL paths
};

struct TExpandOptions {
    TVariableEscaping Escaping = veNone;
    // The locale forms of the number codes ("c", "e"): the decimal separator.
    const TFormatSettings* Settings = &kFormatSettings;
};

// The template with every variable replaced. iItem is any interface or none: it is used as an
// IPlaylistItem, and for the file codes as an IFilePlaylistItem when it supports one. A "%"
// followed by a blank or standing last stays; "%%" and unknown codes give the empty text.
std::string ExpandVariables(const std::string& iTemplate, const TInstanceRef& iInstance,
                            const TRef<IInterface>& iItem, double iNumber, TDateTime iDateTime,
                            const std::string& iText, const TExpandOptions& iOptions = {});

// The value of one variable (iCode one character, iParameter the text between the braces); the
// empty text for a code outside the table or one whose source is missing.
std::string ExpandVariable(const TRef<IInterface>& iItem, const TInstanceRef& iInstance,
                           const std::string& iCode, const std::string& iParameter, double iNumber,
                           TDateTime iDateTime, const std::string& iText,
                           const TExpandOptions& iOptions = {});

} // namespace kestrova
