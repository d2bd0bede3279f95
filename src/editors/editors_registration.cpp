#include "editors/editors_registration.h"

#include "core/known_classes.h"
#include "editors/actions/action_list_action_config_form.h"
#include "editors/actions/base_file_action_config_form.h"
#include "editors/actions/com_port_action_config_form.h"
#include "editors/actions/execute_command_action_config_form.h"
#include "editors/actions/stream_action_config_form.h"
#include "editors/standard_actions_config_page.h"

namespace kestrova {
namespace {
template <class T> void AddEditorsConfigForm() {
    TKnownClasses::Add(T::kFormClassName, &GetConfigFormFactoryClass<T>);
}
} // namespace

void RegisterEditorsLibrary() {
    AddEditorsConfigForm<TBaseActionConfigForm>();
    AddEditorsConfigForm<TActionListActionConfigForm>();
    AddEditorsConfigForm<TBaseFileActionConfigForm>();
    AddEditorsConfigForm<TBaseStringActionConfigForm>();
    AddEditorsConfigForm<TComPortActionConfigForm>();
    AddEditorsConfigForm<TURLActionConfigForm>();
    AddEditorsConfigForm<TStreamActionConfigForm>();
    AddEditorsConfigForm<TExecuteCommandActionConfigForm>();
    TKnownClasses::Add(TStandardActionsConfigPageForm::kFormClassName,
                       &GetConfigPageFactoryClass<TStandardActionsConfigPageForm>);
}

} // namespace kestrova
