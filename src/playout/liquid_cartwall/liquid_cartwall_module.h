#pragma once
// TLiquidCartwallModule: keeps the pages of the free-layout cart wall. It loads them from
// "LiquidCartwall.xml" in the root folder when the instance loads it, saves them one second after
// the last change (and at shut-down), and posts "PAGELIST_CHANGE" after the page list changed.
// A file that does not load is kept as "LiquidCartwall.xml.bad" and the module starts empty.

#include "core/contracts/liquid_cartwall.h"
#include "core/module.h"
#include "playout/liquid_cartwall/liquid_cartwall_page_list.h"

#include <cstdint>
#include <string>

namespace kestrova {

class TLiquidCartwallModule : public TBaseModule, public virtual ILiquidCartwallModule {
    KESTROVA_CLASS(TLiquidCartwallModule)
public:
    static constexpr const char* kFileName = "LiquidCartwall.xml";
    static constexpr int32_t kSaveDelayMs = 1000;

    explicit TLiquidCartwallModule(const TInstanceRef& iInstance);

    std::string GetDescription() override;
    // Registers the page and tile classes, then loads the pages.
    void Initialize() override;
    // Saves what changed since the last save, then lets go of the pages and the instance.
    void Finalize() override;

    // None before Initialize and after Finalize.
    TRef<ILiquidCartwallPageList> GetPages() override;

    // The stored file's full name.
    std::string FileName();
    // Whether a save is scheduled.
    bool SavePending() const { return m_savePending.load(); }

protected:
    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    // Deliveries run one at a time in "DispatchThread" and take no bracket: the save state is
    // theirs alone until Finalize has freed the queue.
    void BeginMessage() override {}
    void EndMessage() override {}
    void HandleMessage(const TMessageRef& iMessage) override;

private:
    void LoadPages();
    void PagesChanged();
    void SaveDue();
    void SavePages();

    TRef<TLiquidCartwallPageList> m_pages;
    std::string m_savedText; // what the file holds, as far as this module knows
    int64_t m_lastChangeTick = 0;
    std::atomic<bool> m_savePending{false};
};

// Makes the free-layout cart wall's interfaces known to lookups by GUID.
void RegisterLiquidCartwallInterfaces();

} // namespace kestrova
