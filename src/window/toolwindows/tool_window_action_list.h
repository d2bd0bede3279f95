#pragma once
// TToolWindowActionList: an action list a button window keeps in one configuration value, as the
// list's XML text (compact, without metadata; empty for a list without actions). A stored text
// that cannot be read is logged as a warning and kept, so that saving the window again writes it
// back unchanged instead of an empty list, until the list is replaced by an edit.

#include "core/contracts/action.h"
#include "core/contracts/configuration.h"
#include "core/contracts/instance_data.h"

#include <string>

namespace kestrova {

class TToolWindowActionList {
public:
    // Makes the list through the instance's factory.
    explicit TToolWindowActionList(const TInstanceRef& instance);

    const TRef<IActionList>& List() const { return m_list; }
    // The stored text that could not be read; empty when the list holds what was stored.
    const std::string& UnreadText() const { return m_unread; }

    // clearFirst empties the list before the parse (the simple button does). owner names the
    // window in the warning.
    void LoadConfig(IConfiguration& config, const std::string& category, const std::string& section,
                    const std::string& key, bool clearFirst, const std::string& owner);
    void SaveConfig(IConfiguration& config, const std::string& category, const std::string& section,
                    const std::string& key) const;
    // The actions of an edited copy become the list's; a kept unread text is dropped.
    void Assign(const TRef<IActionList>& edited);
    // A copy to edit.
    TRef<IActionList> Copy() const;

private:
    TInstanceRef m_instance;
    TRef<IActionList> m_list;
    std::string m_unread;
};

} // namespace kestrova
