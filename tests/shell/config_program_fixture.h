#pragma once
// The configuration program's world in this process: an instance wired by the program's own
// registrations on a temporary root (mode "config"), the configuration window over it, modal
// windows answered from a list, and the INI files listed key by key with crudini.

#include "core/contracts/audio_device_config.h"
#include "main_form_fixture.h"
#include "playout/headless_playout_instance.h"
#include "shell/config/config_form.h"
#include "support/test_files.h"

#include <QApplication>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace kestrova::test {

// "[section] key = value" for every key of an INI file, as crudini lists it.
inline std::set<std::string> ConfigIniKeys(const std::string& file) {
    std::set<std::string> keys;
    if (!std::filesystem::exists(file))
        return keys;
    const TToolResult listing = RunTool("crudini --get --format=lines " + ShellQuote(file));
    static const std::regex kLine("^\\[ (.*) \\] (.*)$");
    size_t start = 0;
    const std::string& text = listing.output;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::smatch match;
        const std::string line = text.substr(start, end - start);
        if (std::regex_match(line, match, kLine))
            keys.insert("[" + match[1].str() + "] " + match[2].str());
        start = end + 1;
    }
    return keys;
}

inline std::vector<std::string> ConfigKeyDifference(const std::set<std::string>& after,
                                                    const std::set<std::string>& before) {
    std::vector<std::string> added;
    for (const std::string& key : after)
        if (!before.count(key))
            added.push_back(key);
    return added;
}

class ConfigProgramFixture : public ::testing::Test {
protected:
    void SetUp() override {
        KESTROVA_REQUIRE_TOOL("crudini");
        std::filesystem::create_directories(Root() + "config");
    }
    void TearDown() override {
        delete form.data();
        EndHeadlessPlayoutInstance(instance);
    }

    std::string Root() const { return folder.File(rootName); }
    std::string Ini(const std::string& category) const {
        return Root() + "config/" + category + ".ini";
    }
    void WriteIni(const std::string& category, const std::string& text) {
        WriteBytes(Ini(category), text);
    }
    // Every key of the four files the window writes to, as "<category> [section] key = value".
    std::set<std::string> AllKeys() const {
        std::set<std::string> all;
        for (const char* category :
             {"Kestrova", "gui", "devices", "database", "remote", "logging", "screenobjects"})
            for (const std::string& key : ConfigIniKeys(Ini(category)))
                all.insert(std::string(category) + " " + key);
        return all;
    }

    // The device nodes whose IDs begin with prefix, as "ID<default ID>" and, withPath, the path.
    std::vector<std::string> DeviceNodes(const std::string& prefix, bool withPath) {
        std::vector<std::string> nodes;
        TRef<IAudioDeviceConfig> devices = instance->GetDeviceConfig();
        for (int32_t i = 0; i < devices->GetNodeCount(); ++i) {
            TAudioDeviceType type;
            std::string id, defaultID, path;
            TGUID filter;
            devices->GetNode(i, type, id, defaultID, path, filter);
            if (id.rfind(prefix, 0) == 0)
                nodes.push_back(id + "<" + defaultID + ">" + (withPath ? path : ""));
        }
        return nodes;
    }

    void StartInstance() {
        RegisterProgramLibraries(catalogue);
        instance = TInstanceData::Create<TKestrovaInstance>(Root(), "config", catalogue);
        instance->Initialize();
    }

    // The window, shown, its first show's questions answered from modals.
    TConfigForm& OpenForm() {
        if (!instance)
            StartInstance();
        delete form.data();
        form = RunFormCreate(new TConfigForm(nullptr, TInstanceRef(instance.get())));
        form->resize(900, 640);
        form->show();
        Settle();
        return *form;
    }

    // Selects the node of a page path as a click would.
    void Select(const std::string& path) {
        ASSERT_TRUE(form->SelectPagePath(path)) << "no page node " << path;
        Settle();
    }
    void SaveAndWait() {
        form->btnSave->click();
        Settle();
        ASSERT_TRUE(!form || !form->isVisible()) << "Save did not close the window";
    }

    static void Settle() {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }

    TTempFolder folder;
    std::string rootName = "root/"; // below folder
    TModuleCatalogue catalogue;
    TRef<TKestrovaInstance> instance;
    QPointer<TConfigForm> form;
    TModalAnswers modals;
};

} // namespace kestrova::test
