/*
 * Holds one process-wide report writer behind a mutex and runs it on request. SaveDebugBugReport
 * copies the writer under the lock and calls the copy after releasing it, so a slow writer does
 * not block SetBugReportWriter.
 */
#include "core/bug_report.h"

#include "core/contracts/instance_data.h"
#include "core/format.h"
#include "core/translate.h"

#include <mutex>

namespace kestrova {

namespace {

// Built on first use, so it is ready even for a call during static initialization.
std::mutex& WriterLock() {
    static std::mutex lock;
    return lock;
}

TBugReportWriter& Writer() {
    static TBugReportWriter writer;
    return writer;
}

} // namespace

void SetBugReportWriter(TBugReportWriter writer) {
    std::lock_guard guard(WriterLock());
    Writer() = std::move(writer);
}

void SaveDebugBugReport(const TRef<IInstanceData>& instance) {
    if (!instance->GetOptions().Contains(goDebugMode))
        return;
    TBugReportWriter writer;
    {
        std::lock_guard guard(WriterLock());
        writer = Writer();
    }
    if (!writer)
        return;
    std::string fileName = writer();
    // Without a logger the report is still written, just not announced.
    if (TRef<ILogger> logger = instance->GetLogger())
        logger->SystemLog(lcError, Format(_("Bug report saved as %s"), fileName));
}

} // namespace kestrova
