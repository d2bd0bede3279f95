#pragma once
// TCoreGUIModule: brings the program's standard windows into the factory (configuration forms of
// the actions and cue data items, tool windows, browsers, configuration and control panel pages,
// item dialog pages, the text cue editor, the "config" and "tag" modes), adds the two pre-listen
// outputs of the cue editors and the PFL screen object, and names the remote commands the
// windows understand. Its table is registered by name: a class comes into the factory once the
// library that builds it makes it known.

#include "core/class_table_module.h"
#include "core/guid.h"

#include <span>

namespace kestrova {

// Categories whose interfaces come with the libraries that build their classes.
inline constexpr TGUID kNotificationScriptPluginCategory =
    TGUID::Parse("{ACB9E607-206A-4DF7-8D22-FD8E625A7FE0}");
inline constexpr TGUID kBrowserFormCategory =
    TGUID::Parse("{2E157EF2-D98D-4C5A-8C10-FD463B21C249}");
inline constexpr TGUID kRecycleBinBrowserCategory =
    TGUID::Parse("{1D4C9130-6BC7-44AE-88FB-612B06817EF1}");
inline constexpr TGUID kDirectoryBrowserFormCategory =
    TGUID::Parse("{C48BF3EC-7D3E-49E0-87E9-C0B58435AC9D}");
inline constexpr TGUID kDirectoryTreeBrowserFormCategory =
    TGUID::Parse("{C349A942-09D4-4EC1-A030-9593EEF94BB3}");
inline constexpr TGUID kCueEditorFormCategory =
    TGUID::Parse("{CFE61657-4E38-424F-BA45-8C1F02D06B93}");

class TCoreGUIModule : public TClassTableModule {
    KESTROVA_CLASS(TCoreGUIModule)
public:
    using TClassTableModule::TClassTableModule;

    std::string GetDescription() override;
    // Registers the table, then adds the playback nodes "CueEditor" and "PFLScreenObject".
    void Initialize() override;
    // Per playlist its GUI option and progress bar switches and its players' commands, then the
    // browser's list navigation; the counts come from the instance's engine information.
    TRef<IStrings> GetCommandList() override;

    // The registrations in their exact order (the list menus show them in this order).
    static std::span<const TClassRegistration> Registrations();

protected:
    std::span<const TClassRegistration> ClassTable() const override { return Registrations(); }
};

} // namespace kestrova
