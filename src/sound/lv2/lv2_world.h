#pragma once
// TLv2World: the process's one lilv world (the system's bundles and LV2_PATH, loaded at first
// use) and what the host gives every plug-in: URID map and unmap, the block-length options and
// bounded block lengths. lilv is not thread-safe: every call into it runs under Lock(), on the
// control side only. The render path calls nothing of it but an instance's run.

#include <lilv/lilv.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <array>
#include <memory>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrova::sound::internal {

class TLv2World {
public:
    // The largest block a plug-in is run with; longer blocks run in pieces.
    static constexpr uint32_t kMaxBlockFrames = 4096;
    static constexpr uint32_t kNominalBlockFrames = 1024;

    static TLv2World& Instance();

    std::mutex& Lock() { return m_lock; }
    // With Lock() held: the plug-in of a URI, or the first plug-in of a bundle folder (loaded now
    // when the system's search did not find it). Null with the reason in oReason.
    const LilvPlugin* FindPlugin(const std::string& file, std::string& oReason);
    // With Lock() held: the first required feature this host does not give, or empty.
    std::string MissingFeature(const LilvPlugin* plugin);
    // The features to instantiate with (null-terminated); they stay valid for the process.
    const LV2_Feature* const* Features() const { return m_featureList.data(); }
    LilvWorld* World() const { return m_world; }

    // Nodes of the port classes and properties the host asks about.
    struct TNodes {
        LilvNode* audioPort;
        LilvNode* controlPort;
        LilvNode* inputPort;
        LilvNode* outputPort;
        LilvNode* connectionOptional;
        LilvNode* sampleRate;
    };
    const TNodes& Nodes() const { return m_nodes; }

    LV2_URID Map(const char* uri);
    const char* Unmap(LV2_URID urid);

private:
    TLv2World();
    static LV2_URID MapProc(LV2_URID_Map_Handle handle, const char* uri);
    static const char* UnmapProc(LV2_URID_Unmap_Handle handle, LV2_URID urid);

    std::mutex m_lock;
    LilvWorld* m_world = nullptr;
    TNodes m_nodes{};
    std::vector<std::string> m_loadedBundles;

    // URIDs: plug-ins may map from any thread during instantiation, so their own lock.
    std::mutex m_uridLock;
    std::unordered_map<std::string, LV2_URID> m_urids;
    std::vector<std::unique_ptr<std::string>> m_uriStore;

    LV2_URID_Map m_map{};
    LV2_URID_Unmap m_unmap{};
    int32_t m_maxBlock = kMaxBlockFrames;
    int32_t m_nominalBlock = kNominalBlockFrames;
    std::array<LV2_Options_Option, 3> m_options{};
    LV2_Feature m_mapFeature{};
    LV2_Feature m_unmapFeature{};
    LV2_Feature m_optionsFeature{};
    LV2_Feature m_boundedFeature{};
    std::array<const LV2_Feature*, 5> m_featureList{};
};

} // namespace kestrova::sound::internal
