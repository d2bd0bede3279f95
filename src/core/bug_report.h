#pragma once
// Bug reports on demand in debug mode. The start-up installs the writer (the crash reporter);
// until then asking for a report does nothing.

#include "core/interface.h"

#include <functional>
#include <string>

namespace kestrova {

class IInstanceData;

// Writes a report of the current state and answers the file it wrote.
using TBugReportWriter = std::function<std::string()>;

void SetBugReportWriter(TBugReportWriter writer); // an empty writer removes it

// Only with goDebugMode: writes a report and logs "Bug report saved as %s" as lcError.
void SaveDebugBugReport(const TRef<IInstanceData>& instance);

} // namespace kestrova
