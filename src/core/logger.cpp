/*
 * Takes log messages, keeps the latest in a bounded list, announces them and appends them to an
 * optional file. A play's start or stop takes two steps: the caller's thread writes the system log
 * entry and posts a message, then the logger's queue brings that message back to HandleMessage,
 * which calls the log interfaces. The queue is therefore observed once construction is done, and
 * is gone before the interfaces are deactivated.
 */
#include "core/logger.h"

#include "core/contracts/playlist_item.h"
#include "core/enum_names.h"
#include "core/format.h"
#include "core/format_date_time.h"
#include "core/log_entry.h"
#include "core/log_interface_list.h"
#include "core/message_queue.h"
#include "core/persistent_list_item.h" // cdAll
#include "core/translate.h"
#include "core/variable_expansion.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace kestrova {

KESTROVA_CLASS_IMPL(TLogger)

namespace {

constexpr const char* kFileSection = "SystemLogFile";
constexpr int32_t kDefaultLimit = 10000;

// Appends the whole text in one go and closes the file again; false on any failure.
bool AppendToFile(const std::string& fileName, const std::string& text) {
    // O_APPEND puts each write at the current end of the file even when another process writes
    // there too; O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    int fd = ::open(fileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    size_t written = 0;
    // One call may store only part of the text: if 60 of 100 bytes were taken, the next call
    // continues at offset 60. An interrupted call is simply repeated.
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    // The close comes first in the condition so that the descriptor is released after a short
    // write as well.
    return ::close(fd) == 0 && written == text.size();
}

// Whole seconds of a duration, for the "Stop:" line; a duration that is no number counts 0.
int64_t WholeSeconds(TTimeValue duration) {
    // Cuts towards zero, so 59.9 gives 59. The bound stays just below the int64_t limit of about
    // 9.22e18, beyond which the cast would be undefined.
    double seconds = std::trunc(duration);
    return std::isfinite(seconds) && std::fabs(seconds) < 9.2e18 ? static_cast<int64_t>(seconds)
                                                                 : 0;
}

} // namespace

TLogger::TLogger(const TInstanceRef& iInstance)
    : TUpdateObject(iInstance), m_logInterfaces(New<TLogInterfaceList>(iInstance)),
      m_entries(New<TLogEntryList>(iInstance)), m_fileCategories(AllEnumValues<TLogCategory>()) {
    // Without a configuration the defaults stand: no file name and therefore no file, every
    // category, and the default limit.
    TRef<IConfiguration> config = iInstance->GetConfig();
    if (!config)
        return;
    m_fileName = config->ReadString(ccMain, kFileSection, "Filename", "");
    for (size_t i = 0; i < EnumCount<TLogCategory>(); ++i) {
        auto category = static_cast<TLogCategory>(i);
        if (!config->ReadOnOff(ccMain, kFileSection, LogCategoryToStr(category), true))
            m_fileCategories.Exclude(category);
    }
    m_limit = config->ReadInteger(ccMain, "SystemLog", "Limit", kDefaultLimit);
}

std::unique_ptr<TMessageQueue> TLogger::CreateMessageQueue() {
    return std::make_unique<TThreadMessageQueue>(Instance(), this, GetClass().ClassName(),
                                                 TThreadPriority::tpLower);
}

void TLogger::AfterConstruction() {
    TUpdateObject::AfterConstruction();
    // The logger's own "ITEM_START" and "ITEM_STOP" come back to it in its thread.
    Queue()->Observe(this);
}

void TLogger::BeforeDestruction() {
    TUpdateObject::BeforeDestruction(); // frees the queue first: no handler runs from here on
    m_logInterfaces->SetActive(false);
}

TRef<ILogInterfaceList> TLogger::GetLogInterfaces() {
    return LockedGet(m_logInterfaces);
}

TRef<ILogEntryList> TLogger::GetEntries() {
    return LockedGet(m_entries);
}

void TLogger::LoadConfig() {
    m_logInterfaces->LoadConfig("logging", "LogInterface%d");
}

void TLogger::SystemLog(TLogCategory iCategory, const std::string& iMessage) {
    AddEntry(iCategory, iMessage, Instance()->FakeNow());
}

void TLogger::AddEntry(TLogCategory iCategory, const std::string& iMessage, TDateTime now) {
    TUpdateBracket bracket(this);
    {
        TUpdateBracket entries(m_entries.get());
        m_entries->Add(MakeRef<TLogEntry>(iCategory, iMessage, now));
        // The new entry goes in first, then the oldest are dropped from the front: with a limit of
        // 3 and three entries, the fourth is added and entry 0 goes. A negative limit counts as 0,
        // which leaves the list empty.
        while (m_entries->GetCount() > std::max(m_limit, 0))
            m_entries->Delete(0);
    }
    NotifyEx("LOGGER_SYSTEMLOG", {TVariant(static_cast<int32_t>(iCategory)), TVariant(iMessage)});
    AddChangeFlags(cdAll);
    WriteFileLine(iCategory, iMessage, now);
}

void TLogger::WriteFileLine(TLogCategory iCategory, const std::string& iMessage, TDateTime iNow) {
    if (m_fileName.empty() || !m_fileCategories.Contains(iCategory))
        return;
    try {
        // A runtime-data value or a title in the name must not lead the file out of its folder.
        const std::string fileName =
            ExpandVariables(m_fileName, Instance(), nullptr, 0, iNow, "", {.Escaping = vePath});
        const std::string line = FormatDateTimeEx("yyyy-mm-dd hh:nn:ss", Now()) + "\t" +
                                 LogCategoryCaption(iCategory) + "\t" + iMessage + "\r\n";
        AppendToFile(fileName, line);
    } catch (...) {
        // The file is a copy of what the entry list and the bus already have: losing a line
        // must not stop the caller.
    }
}

void TLogger::StartLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                       const std::string& iUniqueID) {
    const TDateTime now = Instance()->FakeNow();
    // Spans both steps, so that the "Start:" entry and its "ITEM_START" are not separated by
    // another thread's entry. AddEntry opens a bracket of its own inside this one.
    TUpdateBracket bracket(this);
    AddEntry(lcPlaylist, Format(_("Start: %s"), iItem ? iItem->GetSummary() : std::string()), now);
    NotifyEx("ITEM_START",
             {TVariant(iItem), TVariant(static_cast<int32_t>(iRegion)), TVariant(iUniqueID)});
}

void TLogger::StopLog(const TRef<IPlaylistItem>& iItem, TRegion iRegion,
                      const std::string& iUniqueID, TTimeValue iDuration) {
    const TDateTime now = Instance()->FakeNow();
    TUpdateBracket bracket(this);
    AddEntry(lcPlaylist,
             Format(_("Stop: %s (%d seconds)"), iItem ? iItem->GetSummary() : std::string(),
                    WholeSeconds(iDuration)),
             now);
    // Carries the duration uncut: for 12.7 the text above says 12 seconds, while the log
    // interfaces get 12.7.
    NotifyEx("ITEM_STOP", {TVariant(iItem), TVariant(static_cast<int32_t>(iRegion)),
                           TVariant(iUniqueID), TVariant(iDuration)});
}

void TLogger::NotifyChange() {
    // Read before the base class handles the change, so the test does not depend on what that call
    // leaves in the flags.
    const bool changed = ChangeFlags() != 0;
    TUpdateObject::NotifyChange();
    if (changed)
        Notify("LOGGER_CHANGE");
}

// A play is passed on unless there is no item, the item opts out, or the instance is off air with
// goNoLoggingOffAir set. On air that option has no effect.
bool TLogger::PlayIsLogged(const TRef<IPlaylistItem>& iItem) {
    if (!iItem || iItem->GetOptions().Contains(pioNoLogging))
        return false;
    return Instance()->GetOnAir() || !Instance()->GetOptions().Contains(goNoLoggingOffAir);
}

void TLogger::HandleMessage(const TMessageRef& iMessage) {
    const std::string type = iMessage->GetMessageType();
    const bool start = type == "ITEM_START";
    // Only the logger's own two messages are handled below; the same types from another sender go
    // to the base class. The bracket is opened here because BeginMessage is overridden to do
    // nothing.
    if ((!start && type != "ITEM_STOP") || iMessage->GetSender() != GetObjectID()) {
        TUpdateBracket bracket(this);
        TUpdateObject::HandleMessage(iMessage);
        return;
    }
    TRef<IPlaylistItem> item = iMessage->GetData(0).AsIntf<IPlaylistItem>();
    // Decided when the message is handled, not when it was posted. The system log entry has been
    // written by then, whatever the answer.
    if (!PlayIsLogged(item))
        return;
    const auto region = static_cast<TRegion>(iMessage->GetData(1).AsInteger());
    const std::string uniqueID = iMessage->GetData(2).AsString();
    // Data item 3, the duration, is read for a stop only, since "ITEM_START" carries just three
    // values.
    if (start)
        m_logInterfaces->StartLog(item, region, uniqueID);
    else
        m_logInterfaces->StopLog(item, region, uniqueID, iMessage->GetData(3).AsDouble());
}

} // namespace kestrova
