/*
 * Stores a window's restored rectangle and its maximized state under the window's name, and
 * applies them again in the same two steps.
 */
#include "gui/options/form_position.h"

#include "core/contracts/configuration.h"
#include "core/contracts/instance_data.h"

#include <QWidget>

namespace kestrova {

void SaveFormPosition(IInstanceData& instance, const std::string& name, const QWidget& form) {
    TRef<IConfiguration> config = instance.GetConfig();
    const QRect normal = form.normalGeometry();
    // Qt gives a valid normalGeometry for top-level windows; returning here keeps the values
    // stored earlier.
    if (!config || !form.isWindow() || !normal.isValid())
        return; // no placement to read
    config->WriteInteger(ccPosition, name, "Left", normal.left());
    config->WriteInteger(ccPosition, name, "Top", normal.top());
    config->WriteInteger(ccPosition, name, "Width", normal.width());
    config->WriteInteger(ccPosition, name, "Height", normal.height());
    config->WriteOnOff(ccPosition, name, "Maximized", form.isMaximized());
}

void LoadFormPosition(IInstanceData& instance, const std::string& name, QWidget& form,
                      bool defaultMaximized) {
    TRef<IConfiguration> config = instance.GetConfig();
    if (!config)
        return;
    if (config->SectionExists(ccPosition, name)) {
        // These are the defaults for missing keys. A maximized window supplies its restored
        // rectangle, so that the full-screen size does not become the normal one.
        const QRect current = form.isMaximized() ? form.normalGeometry() : form.geometry();
        QRect rect(config->ReadInteger(ccPosition, name, "Left", current.left()),
                   config->ReadInteger(ccPosition, name, "Top", current.top()),
                   config->ReadInteger(ccPosition, name, "Width", current.width()),
                   config->ReadInteger(ccPosition, name, "Height", current.height()));
        form.setGeometry(rect);
    }
    // Comes after the rectangle, which is thus the one to return to from the maximized state.
    // Or-ing the flag in keeps the other window states.
    if (config->ReadOnOff(ccPosition, name, "Maximized", defaultMaximized))
        form.setWindowState(form.windowState() | Qt::WindowMaximized);
}

} // namespace kestrova
