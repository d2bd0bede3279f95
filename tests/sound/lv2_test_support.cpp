/*
 * Finds installed LV2 plug-ins through the shared TLv2World and runs one of them with nothing but
 * lilv calls. The functions that use the world hold its lock from the lookup until they are done
 * with the plug-in. A plug-in that cannot be found is no hard failure here: it becomes a phrase in
 * the text of missing ones, or an empty result.
 */
#include "lv2_test_support.h"

#include "sound/lv2/lv2_world.h"

#include <cstdlib>
#include <lv2/core/lv2.h>
#include <mutex>

namespace kestrova::test {

using sound::internal::TLv2World;

std::string MissingLv2Plugins(const std::vector<std::string>& uris) {
    TLv2World& world = TLv2World::Instance();
    std::lock_guard guard(world.Lock());
    std::string missing;
    for (const std::string& uri : uris) {
        std::string reason;
        if (world.FindPlugin(uri, reason)) continue;
        const char* package = uri.find("swh-plugins") != std::string::npos ? "swh-lv2" : "lv2-examples";
        missing += "the LV2 plug-in " + uri + " is not installed (package " + package + "); ";
    }
    return missing;
}

bool Lv2RunsUnderCI() {
    // getenv gives null for an unset variable, so that is tested before a string is built; only
    // the exact text "true" counts, so CI=1 is taken as not CI.
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

std::string Lv2BundleFolderOf(const std::string& uri) {
    TLv2World& world = TLv2World::Instance();
    std::lock_guard guard(world.Lock());
    std::string reason;
    const LilvPlugin* plugin = world.FindPlugin(uri, reason);
    if (!plugin) return {};
    // The parsed path belongs to the caller: it is copied into folder and then given back with
    // lilv_free.
    char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_plugin_get_bundle_uri(plugin)), nullptr);
    std::string folder = path ? path : "";
    lilv_free(path);
    return folder;
}

std::vector<float> RunMonoLv2Directly(const std::string& uri, uint32_t rate, const std::vector<float>& controls,
                                      const std::vector<float>& samples) {
    TLv2World& world = TLv2World::Instance();
    std::lock_guard guard(world.Lock());
    std::string reason;
    const LilvPlugin* plugin = world.FindPlugin(uri, reason);
    if (!plugin) return {};
    std::vector<float> in(samples), out(samples.size(), 0.0f), values(controls);
    // One zeroed slot per port, so a port's index is also its slot. The plug-in keeps the
    // addresses it is given, so these vectors must not be resized before the run.
    std::vector<float> spare(lilv_plugin_get_num_ports(plugin), 0.0f);
    LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, nullptr); // runs longer blocks than the host bounds
    if (!instance) return {};
    size_t control = 0;
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(plugin); ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        const bool input = lilv_port_is_a(plugin, port, world.Nodes().inputPort);
        // With two controls given, the first two non-audio inputs in index order take them; a
        // third would read 0 from its spare slot, and control outputs write to theirs.
        if (lilv_port_is_a(plugin, port, world.Nodes().audioPort))
            lilv_instance_connect_port(instance, i, input ? in.data() : out.data());
        else if (input && control < values.size())
            lilv_instance_connect_port(instance, i, &values[control++]);
        else
            lilv_instance_connect_port(instance, i, &spare[i]);
    }
    lilv_instance_activate(instance);
    lilv_instance_run(instance, static_cast<uint32_t>(samples.size()));
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    return out;
}

} // namespace kestrova::test
