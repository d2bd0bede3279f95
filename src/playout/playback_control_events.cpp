// What reaches a playout playlist from its clocks: the scheduled events of its event list and
// the update thread, which watches the time correction, jumps to fixed-time items when they are
// due and drives live backtiming.

#include "core/bug_report.h"
#include "core/contracts/events_module.h"
#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/contracts/module.h"
#include "core/format.h"
#include "core/module_lookup.h"
#include "core/paths.h"
#include "core/translate.h"
#include "playout/playback_control.h"

#include <filesystem>

namespace kestrova {

namespace {

// Live backtiming recalculates once a second.
constexpr int64_t kBacktimingCycles = 10;

bool FileExists(const std::string& iFileName) {
    std::error_code error;
    return std::filesystem::exists(iFileName, error);
}

} // namespace

void TPlaybackControl::LoadEventList() {
    if (!FindModule(Instance(), IEventsModule::IID, false)) return;
    IFactory* factory = Instance()->GetFactory();
    if (!factory) return;
    TRef<IEventList> events = factory->CreateEventList();
    std::string fileName;
    if (TRef<IConfiguration> config = Instance()->GetConfig())
        fileName = config->ReadString(ccMain, Format("Playlist%d", m_index), "DefaultEventList", "");
    if (fileName.empty()) {
        const std::string root = IncludeTrailingPathDelimiter(Instance()->GetRootFolder());
        const std::string own = root + Format("standard%d.kve", m_index);
        if (FileExists(own)) fileName = own;
        else if (FileExists(root + "standard.kve")) fileName = root + "standard.kve";
    }
    if (!fileName.empty()) {
        try {
            events->LoadFromFile(fileName);
        } catch (const std::exception& e) {
            if (TRef<ILogger> logger = Instance()->GetLogger())
                logger->SystemLog(lcError, Format(_("Error loading event list: %s"), e.what()));
            events->Clear();
        }
    }
    {
        TUpdateBracket bracket(this);
        m_eventList = events;
    }
    events->AddObserver(GetMessageHandle());
}

void TPlaybackControl::HandleEvent(const TMessageRef& iMessage) {
    if (iMessage->GetDataCount() < 2) return;
    TRef<IEventListItem> event =
        Supports<IEventListItem>(m_eventList->FindByID(iMessage->GetData(0).AsInt64()));
    if (!event) return;
    const bool regardless = iMessage->GetData(1).AsBoolean();
    if (!regardless && !(m_automation ? event->GetRunInAutomation() : event->GetRunInAssist())) return;
    TRef<ILogger> logger = Instance()->GetLogger();
    try {
        if (logger) logger->SystemLog(lcInfo, Format(_("Executing event %s"), event->GetDescription()));
        if (TRef<IActionList> actions = event->GetActions()) actions->ExecuteAsync(m_index, 0);
    } catch (const std::exception& e) {
        if (logger) logger->SystemLog(lcError, e.what());
        SaveDebugBugReport(Instance());
    }
}

void TPlaybackControl::UpdateThreadExecute(TSimpleThread& iThread) {
    TDateTime timeCorrection = Instance()->GetTimeCorrection();
    for (int64_t cycle = 1; !iThread.Terminated(); ++cycle) {
        iThread.Sleep(kUpdateCycleMilliseconds);
        if (iThread.Terminated() || Closed()) break;
        try {
            UpdateCycle(timeCorrection, cycle);
        } catch (const std::exception& e) {
            // A failing automation run is the routine's to report; the thread goes on.
            if (TRef<ILogger> logger = Instance()->GetLogger()) logger->SystemLog(lcError, e.what());
        }
    }
}

void TPlaybackControl::UpdateCycle(TDateTime& ioTimeCorrection, int64_t iCycle) {
    // Closing the bracket runs the routine when anything was invalidated.
    TUpdateBracket bracket(this);
    const TDateTime correction = Instance()->GetTimeCorrection();
    if (Differs(correction, ioTimeCorrection)) {
        ioTimeCorrection = correction;
        Invalidate();
    } else if (m_automation && m_options.Contains(plcoHandleFixedTime) && m_nextFixedItem &&
               m_nextFixedTime.Value > 0 && !(Instance()->FakeNow() < m_nextFixedTime)) {
        try {
            DoAutomationJump(m_nextFixedItem, false);
            Invalidate();
        } catch (const std::exception&) {
            // The item left the playlist meanwhile; the next calculation finds the next one.
        }
    }
    if (m_options.Contains(plcoLiveBacktiming) && iCycle % kBacktimingCycles == 0) Invalidate();
}

} // namespace kestrova
