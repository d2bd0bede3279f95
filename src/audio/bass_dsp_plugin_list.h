#pragma once
// TBassDSPPluginList: the ordered DSP plug-ins of one channel (the streaming encoder's master
// mixer, an encoder connection's mixer). It attaches all of them together, attaches plug-ins
// added later at once, and stores them in its owner's configuration: with an empty section each
// plug-in in a section "DSPPlugin%d" of its own, else all in the owner's section with the prefix
// "DSPPlugin%d". Loading appends. Removing a plug-in does not detach it: it takes its effect off
// the channel when it is destroyed.

#include "audio/base_bass_dsp_plugin.h"
#include "core/base_list.h"

namespace kestrova {

class IBassDSPPluginList : public virtual IBaseList {
public:
    KESTROVA_INTERFACE("{CDD04EBA-691D-4C11-B5A1-D5C884C5939B}");
    using S = const std::string&;
    virtual TRef<IBassDSPPlugin> GetItem(int32_t iIndex) = 0;
    // Raises "Unknown class: %s" for a stored type no registered class has; the plug-ins loaded
    // before stay.
    virtual void LoadConfig(S iCategory, S iSection) = 0;
    virtual void SaveConfig(S iCategory, S iSection) = 0;
    // Raises "VST plugins are already attached" when attached.
    virtual void Attach(uint32_t iChannel) = 0;
    virtual void Detach() = 0;
};

class TBassDSPPluginList : public TBaseList, public virtual IBassDSPPluginList {
    KESTROVA_CLASS(TBassDSPPluginList)
public:
    using TBaseList::TBaseList;

    TRef<IBassDSPPlugin> GetItem(int32_t iIndex) override;
    void LoadConfig(S iCategory, S iSection) override;
    void SaveConfig(S iCategory, S iSection) override;
    void Attach(uint32_t iChannel) override;
    void Detach() override;

protected:
    void ItemInserted(const TItem& item, const TItem& metadata, int32_t index) override;

private:
    uint32_t m_channel = 0;
};

} // namespace kestrova
