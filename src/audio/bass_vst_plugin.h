#pragma once
// TBassVSTPlugin: an effect plug-in of the sound layer (an LV2 plug-in, named by its URI or
// bundle folder in Filename) on the channel its plug-in is attached to. Its parameter values
// survive detaching, priority changes and reloads: every unload reads them back first. A plug-in
// that cannot be loaded stays attached without effect, and the reason goes to the system log.

#include "audio/base_bass_dsp_plugin.h"
#include "audio/bass_callback_target.h"
#include "sound/vst.h"

#include <vector>

namespace kestrova {

class IBassVSTPlugin : public virtual IBassDSPPlugin {
public:
    KESTROVA_INTERFACE("{2D810B70-3239-4210-967F-62BCA6F5364B}");
    virtual std::string GetFilename() = 0;
    virtual void SetFilename(const std::string& Value) = 0;
    // The loaded effect's handle; 0 when none is loaded.
    virtual uint32_t GetVSTHandle() = 0;
};

class TBassVSTPlugin : public TBaseBassDSPPlugin, public virtual IBassVSTPlugin {
    KESTROVA_CLASS(TBassVSTPlugin)
public:
    explicit TBassVSTPlugin(const TInstanceRef& iInstance);

    static std::string GetClassID() { return "VST"; }
    static std::string GetClassDescription();

    std::string GetFilename() override { return LockedGet(m_filename); }
    void SetFilename(const std::string& Value) override { LockedSet(m_filename, Value, cdDSPFilename); }
    uint32_t GetVSTHandle() override { return LockedGet(m_vstHandle); }

    // The editor callback of the sound layer: action 2 (the editor was resized) posts
    // "BASS_VST_EDITOR_RESIZED" with the handle to the plug-in's own queue. Answers 0.
    static int32_t EditorCallback(sound::HVST vst, uint32_t action, uint32_t param1, uint32_t param2, void* user);

    void BeforeDestruction() override;

protected:
    std::unique_ptr<TMessageQueue> CreateMessageQueue() override;
    void IncUpdateState() override;
    void DoLoadConfig(S iCategory, S iSection, S iPrefix) override;
    void DoSaveConfig(S iCategory, S iSection, S iPrefix) override;
    void DoAttach() override { ApplyToChannel(Channel()); }
    void DoDetach() override { ApplyToChannel(0); }
    std::string DoGetCaption() override;

private:
    // With the lock held: unloads the effect (reading its values back when keepParams) and
    // loads it on newChannel.
    void ApplyToChannel(uint32_t newChannel, bool keepParams = true);
    void StoreParams();

    std::string m_filename;
    sound::TVstInfo m_info;
    std::vector<float> m_params;
    TCallbackTarget m_editorContext;
    sound::HVST m_vstHandle = 0;
    uint32_t m_attachedChannel = 0;
};

} // namespace kestrova
