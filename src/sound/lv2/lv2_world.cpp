/*
 * Finds plug-ins through lilv and supplies the features they are instantiated with. A lookup takes
 * a URI or a bundle folder, and MissingFeature then compares the plug-in's requirements with the
 * same list that Features hands to instantiation. That list holds pointers into the single
 * TLv2World object, which therefore must stay at one address. Plug-ins come back through MapProc
 * and UnmapProc, which use the URID lock alone and so work while the caller holds the lilv lock.
 */
#include "sound/lv2/lv2_world.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>

#include <algorithm>
#include <filesystem>

namespace kestrova::sound::internal {

namespace {

// Plug-in properties some plug-ins list as required features although the host gives nothing
// for them: it runs them in real time, and never in place.
constexpr std::array<const char*, 2> kLv2PropertiesMet = {
    LV2_CORE__hardRTCapable,
    LV2_CORE__inPlaceBroken,
};

} // namespace

// The first call loads all installed bundles, so it belongs on the control side. The static's
// initialisation is thread-safe, which covers the lilv calls of the constructor, made before a
// caller can hold Lock().
TLv2World& TLv2World::Instance() {
    // Never destroyed: instances may outlive static destruction order, and a world freed under
    // a plug-in library still open would unload its code.
    static TLv2World* world = new TLv2World();
    return *world;
}

TLv2World::TLv2World() {
    m_world = lilv_world_new();
    lilv_world_load_all(m_world);
    m_nodes.audioPort = lilv_new_uri(m_world, LV2_CORE__AudioPort);
    m_nodes.controlPort = lilv_new_uri(m_world, LV2_CORE__ControlPort);
    m_nodes.inputPort = lilv_new_uri(m_world, LV2_CORE__InputPort);
    m_nodes.outputPort = lilv_new_uri(m_world, LV2_CORE__OutputPort);
    m_nodes.connectionOptional = lilv_new_uri(m_world, LV2_CORE__connectionOptional);
    m_nodes.sampleRate = lilv_new_uri(m_world, LV2_CORE__sampleRate);

    m_map.handle = this;
    m_map.map = &TLv2World::MapProc;
    m_unmap.handle = this;
    m_unmap.unmap = &TLv2World::UnmapProc;
    // Map can be used from here on without the feature structs. These first calls give the integer
    // type URID 1, the maximum block length 2 and the nominal one 3.
    const LV2_URID intType = Map(LV2_ATOM__Int);
    m_options[0] = {LV2_OPTIONS_INSTANCE, 0, Map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &m_maxBlock};
    m_options[1] = {LV2_OPTIONS_INSTANCE, 0, Map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType,
                    &m_nominalBlock};
    // An option with key 0 and a null value ends the list for the plug-ins.
    m_options[2] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    m_mapFeature = {LV2_URID__map, &m_map};
    m_unmapFeature = {LV2_URID__unmap, &m_unmap};
    m_optionsFeature = {LV2_OPTIONS__options, m_options.data()};
    // Carries no data: its presence promises that no run exceeds the maximum block length, which
    // TLv2Effect::Process keeps by splitting.
    m_boundedFeature = {LV2_BUF_SIZE__boundedBlockLength, nullptr};
    m_featureList = {&m_mapFeature, &m_unmapFeature, &m_optionsFeature, &m_boundedFeature, nullptr};
}

const LilvPlugin* TLv2World::FindPlugin(const std::string& file, std::string& oReason) {
    const LilvPlugins* plugins = lilv_world_get_all_plugins(m_world);
    if (file.empty()) {
        oReason = "no plug-in named";
        return nullptr;
    }
    // A leading slash marks a bundle folder; other text is looked up as a URI.
    if (file.front() != '/') {
        LilvNode* uri = lilv_new_uri(m_world, file.c_str());
        const LilvPlugin* plugin = uri ? lilv_plugins_get_by_uri(plugins, uri) : nullptr;
        lilv_node_free(uri);
        if (!plugin) oReason = "no installed plug-in has this URI";
        return plugin;
    }
    std::error_code error;
    // The error_code form reports an unreadable path as false instead of throwing.
    if (!std::filesystem::is_directory(file, error)) {
        oReason = "no such bundle folder";
        return nullptr;
    }
    // Bundle URIs end in a slash and are compared for equality, so "/opt/gain.lv2" becomes
    // "/opt/gain.lv2/".
    std::string folder = file.back() == '/' ? file : file + "/";
    LilvNode* bundle = lilv_new_file_uri(m_world, nullptr, folder.c_str());
    auto firstOfBundle = [&]() -> const LilvPlugin* {
        LILV_FOREACH (plugins, it, plugins) {
            const LilvPlugin* plugin = lilv_plugins_get(plugins, it);
            if (lilv_node_equals(lilv_plugin_get_bundle_uri(plugin), bundle)) return plugin;
        }
        return nullptr;
    };
    const LilvPlugin* plugin = firstOfBundle();
    // The manifest test keeps ordinary folders away from lilv, and the list of loaded bundles
    // stops a bundle that yielded no plug-in from being loaded again at each request.
    if (!plugin && std::filesystem::exists(folder + "manifest.ttl", error) &&
        std::find(m_loadedBundles.begin(), m_loadedBundles.end(), folder) == m_loadedBundles.end()) {
        // A bundle outside the system's folders: loaded once, its plug-ins join the world.
        lilv_world_load_bundle(m_world, bundle);
        m_loadedBundles.push_back(folder);
        // firstOfBundle captures plugins by reference, so the second search goes through this
        // renewed list.
        plugins = lilv_world_get_all_plugins(m_world);
        plugin = firstOfBundle();
    }
    lilv_node_free(bundle);
    if (!plugin) oReason = "the bundle holds no plug-in";
    return plugin;
}

std::string TLv2World::MissingFeature(const LilvPlugin* plugin) {
    std::string missing;
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    LILV_FOREACH (nodes, it, required) {
        const std::string uri = lilv_node_as_uri(lilv_nodes_get(required, it));
        // The feature list ends in a null pointer, hence the test of f before its URI is read.
        bool given = std::any_of(m_featureList.begin(), m_featureList.end(),
                                 [&](const LV2_Feature* f) { return f && uri == f->URI; }) ||
                     std::any_of(kLv2PropertiesMet.begin(), kLv2PropertiesMet.end(),
                                 [&](const char* met) { return uri == met; });
        if (!given) {
            missing = uri;
            break;
        }
    }
    lilv_nodes_free(required);
    return missing;
}

// A URI keeps its URID for the life of the process. URIDs are places in m_uriStore plus 1, leaving
// 0 free to mean none.
LV2_URID TLv2World::Map(const char* uri) {
    std::lock_guard guard(m_uridLock);
    auto [at, added] = m_urids.try_emplace(uri, 0);
    if (added) {
        // Each string has its own allocation, so pointers returned by Unmap stay valid when the
        // vector grows.
        m_uriStore.push_back(std::make_unique<std::string>(uri));
        at->second = static_cast<LV2_URID>(m_uriStore.size());
    }
    return at->second;
}

const char* TLv2World::Unmap(LV2_URID urid) {
    std::lock_guard guard(m_uridLock);
    if (urid == 0 || urid > m_uriStore.size()) return nullptr;
    return m_uriStore[urid - 1]->c_str();
}

LV2_URID TLv2World::MapProc(LV2_URID_Map_Handle handle, const char* uri) {
    return uri ? static_cast<TLv2World*>(handle)->Map(uri) : 0;
}

const char* TLv2World::UnmapProc(LV2_URID_Unmap_Handle handle, LV2_URID urid) {
    return static_cast<TLv2World*>(handle)->Unmap(urid);
}

} // namespace kestrova::sound::internal
