/*
 * Keeps the page list in memory in step with its XML file. Initialize loads the pages and then
 * observes them; each change message reaches HandleMessage, which schedules a delayed message to
 * the module itself, and SaveDue writes the file once the changes have paused. The text last
 * loaded or written is remembered, so that unchanged pages cause no write. Finalize stops the
 * messages first and then saves directly.
 */
#include "playout/liquid_cartwall/liquid_cartwall_module.h"

#include "core/clock.h"
#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/factory_class_adapter.h"
#include "core/format.h"
#include "core/message_queue.h"
#include "core/paths.h"
#include "core/text_file.h"
#include "core/translate.h"
#include "playout/liquid_cartwall/liquid_cartwall_item.h"
#include "playout/liquid_cartwall/liquid_cartwall_page.h"

#include <filesystem>

namespace kestrova {

KESTROVA_CLASS_IMPL(TLiquidCartwallModule)

namespace {

constexpr const char* kLiquidCartwallSaveDue = "LIQUIDCARTWALL_SAVEDUE";

} // namespace

void RegisterLiquidCartwallInterfaces() {
    TInterfaceRegistry::Register<ILiquidCartwallModule>();
    TInterfaceRegistry::Register<ILiquidCartwallPageList>();
    TInterfaceRegistry::Register<ILiquidCartwallPage>();
    TInterfaceRegistry::Register<ILiquidCartwallItemList>();
    TInterfaceRegistry::Register<ILiquidCartwallItem>();
    TInterfaceRegistry::Register<ILiquidCartwallClickTarget>();
}

TLiquidCartwallModule::TLiquidCartwallModule(const TInstanceRef& iInstance)
    : TBaseModule(iInstance) {}

std::string TLiquidCartwallModule::GetDescription() {
    return _("Free-Layout Cart Wall");
}

std::unique_ptr<TMessageQueue> TLiquidCartwallModule::CreateMessageQueue() {
    return std::make_unique<TDefaultMessageQueue>(Instance(), this);
}

TRef<ILiquidCartwallPageList> TLiquidCartwallModule::GetPages() {
    return TRef<ILiquidCartwallPageList>(LockedGet(m_pages).get());
}

std::string TLiquidCartwallModule::FileName() {
    return IncludeTrailingPathDelimiter(Instance()->GetRootFolder()) + kFileName;
}

void TLiquidCartwallModule::Initialize() {
    TBaseModule::Initialize();
    // Comes before LoadPages, because reading the file makes pages and tiles from the classes
    // registered here.
    if (IFactory* factory = Instance()->GetFactory()) {
        factory->RegisterClass(ILiquidCartwallPage::IID, GetFactoryClass(TLiquidCartwallPage::Class()), 0);
        factory->RegisterClass(ILiquidCartwallItem::IID, GetFactoryClass(TLiquidCartwallItem::Class()), 0);
    }
    TRef<TLiquidCartwallPageList> pages = New<TLiquidCartwallPageList>(Instance());
    {
        TUpdateBracket bracket(this);
        m_pages = pages;
    }
    LoadPages();
    // Observing starts after loading, so that the load itself is not taken for a change and
    // schedules no save.
    pages->AddObserver(GetMessageHandle());
}

void TLiquidCartwallModule::LoadPages() {
    const std::string file = FileName();
    std::error_code error;
    // With the error code given, a failed check does not throw and counts as no file. The list
    // then stays empty, and so does m_savedText, so the first save writes the file.
    if (!std::filesystem::exists(file, error))
        return;
    try {
        m_pages->LoadFromFile(file);
        // The pages are written out again rather than keeping the file's own text, so that
        // SavePages compares like with like and a file laid out differently does not look changed.
        m_savedText = m_pages->GetXMLUTF8(ofIndent, false);
    } catch (const std::exception& e) {
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->SystemLog(lcError, Format(_("Error loading free-layout cart wall %s: %s"), file, e.what()));
        // Drops pages that were read before the failure.
        m_pages->Clear();
        // Kept beside, so that nothing the operator placed is lost to the next save.
        std::filesystem::rename(file, file + ".bad", error);
        if (error)
            if (TRef<ILogger> logger = Instance()->GetLogger())
                logger->SystemLog(lcError, Format("%s: %s", file, error.message()));
    }
}

// The pages go too: they hold the instance, which holds the module.
void TLiquidCartwallModule::Finalize() {
    // The order matters: observing ends, then the queue goes, and only then is the save state used
    // from this thread. A save still waiting is not lost, as SavePages does its work here. A
    // second call finds no pages and skips the block.
    if (m_pages && Queue()) {
        m_pages->RemoveObserver(GetMessageHandle());
        FreeQueue();
        SavePages();
    }
    TRef<TLiquidCartwallPageList> pages;
    {
        TUpdateBracket bracket(this);
        pages = std::move(m_pages);
    }
    // Released outside the bracket, so pages that go now are not destroyed under the module's
    // lock.
    pages = nullptr;
    TBaseModule::Finalize();
}

void TLiquidCartwallModule::HandleMessage(const TMessageRef& iMessage) {
    const std::string type = iMessage->GetMessageType();
    const TObjectID sender = iMessage->GetSender();
    // Tested before the check on the page list, because this message is sent by the module itself.
    if (type == kLiquidCartwallSaveDue && sender == GetObjectID()) {
        SaveDue();
        return;
    }
    if (!m_pages || sender != m_pages->GetObjectID())
        return;
    // A change of the list is passed on to the module's observers and schedules a save; a change
    // within a page does only the latter.
    if (type == "PAGELIST_CHANGE") {
        Notify("PAGELIST_CHANGE");
        PagesChanged();
    } else if (type == "LIST_ITEMCHANGE") {
        PagesChanged();
    }
}

// At most one save message waits; it is sent again while changes keep coming.
void TLiquidCartwallModule::PagesChanged() {
    m_lastChangeTick = TickCount64();
    // The exchange returns the old value, so a change that comes while a message waits just moves
    // m_lastChangeTick.
    if (m_savePending.exchange(true))
        return;
    Instance()->GetMessageDispatcher()->PostMessageDelayed(
        GetMessageHandle(), kSaveDelayMs, NewMessage(kLiquidCartwallSaveDue, GetObjectID()));
}

// Saves after kSaveDelayMs without a change, or waits for what is left of it. With changes at 0,
// 400 and 900 ms, the message sent at 0 arrives at 1000 and finds 100 ms of quiet, so it is sent
// again for 900 ms; at 1900 the quiet is 1000 and the pages are saved. The pending mark stays set
// through the resending.
void TLiquidCartwallModule::SaveDue() {
    const int64_t quiet = TickCount64() - m_lastChangeTick;
    if (quiet < kSaveDelayMs) {
        Instance()->GetMessageDispatcher()->PostMessageDelayed(
            GetMessageHandle(), static_cast<int32_t>(kSaveDelayMs - quiet),
            NewMessage(kLiquidCartwallSaveDue, GetObjectID()));
        return;
    }
    SavePages();
    m_savePending = false;
}

// Failures are logged and not passed on, so SaveDue still clears its mark and Finalize still runs
// to its end.
void TLiquidCartwallModule::SavePages() {
    const std::string file = FileName();
    try {
        std::string text = m_pages->GetXMLUTF8(ofIndent, false);
        if (text == m_savedText)
            return;
        WriteFileReplacing(file, text);
        // Set after the write succeeded: after a failed one the texts still differ, and the next
        // save tries again.
        m_savedText = std::move(text);
    } catch (const std::exception& e) {
        if (TRef<ILogger> logger = Instance()->GetLogger())
            logger->SystemLog(lcError, Format(_("Error saving free-layout cart wall %s: %s"), file, e.what()));
    }
}

} // namespace kestrova
