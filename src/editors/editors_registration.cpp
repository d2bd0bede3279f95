/*
 * Enters the editors' forms and pages in the table of known classes, each under its kFormClassName
 * together with a function for its factory class. Which factory function goes in depends on how
 * the class is used: as a configuration form, a configuration page, an item page or a plain form.
 * No form is created here.
 */
#include "editors/editors_registration.h"

#include "core/known_classes.h"
#include "editors/actions/action_list_action_config_form.h"
#include "editors/actions/base_file_action_config_form.h"
#include "editors/actions/com_port_action_config_form.h"
#include "editors/actions/execute_command_action_config_form.h"
#include "editors/actions/stream_action_config_form.h"
#include "editors/container_item_page.h"
#include "editors/cue_data_item_config_form.h"
#include "editors/cue_editor_item_page.h"
#include "editors/edit_playlist_item_form.h"
#include "editors/general_item_page.h"
#include "editors/graphical_cue_editor_form.h"
#include "editors/playback_item_page.h"
#include "editors/standard_actions_config_page.h"
#include "editors/text_cue_editor_form.h"

namespace kestrova {
namespace {
// T needs a static kFormClassName. The function's address is passed and not called, so registering
// a form doesn't yet ask for its factory class.
template <class T> void AddEditorsConfigForm() {
    TKnownClasses::Add(T::kFormClassName, &GetConfigFormFactoryClass<T>);
}
template <class T> void AddEditorsItemPage() {
    TKnownClasses::Add(T::kFormClassName, &GetItemPageFactoryClass<T>);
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
    // A configuration page needs GetConfigPageFactoryClass, so it can't go through
    // AddEditorsConfigForm, which would enter it with the factory of a form.
    TKnownClasses::Add(TStandardActionsConfigPageForm::kFormClassName,
                       &GetConfigPageFactoryClass<TStandardActionsConfigPageForm>);
    AddEditorsItemPage<TGeneralEditPlaylistItemPageForm>();
    AddEditorsItemPage<TContainerEditPlaylistItemPageForm>();
    AddEditorsItemPage<TPlaybackEditPlaylistItemPageForm>();
    AddEditorsItemPage<TCueEditorEditPlaylistItemPageForm>();
    AddEditorsConfigForm<TBaseCueDataItemConfigForm>();
    AddEditorsConfigForm<TTrackCueDataItemConfigForm>();
    TKnownClasses::Add(TTextCueEditorForm::kFormClassName, &GetFormFactoryClass<TTextCueEditorForm>);
    TKnownClasses::Add(TGraphicalCueEditorForm::kFormClassName, &GetFormFactoryClass<TGraphicalCueEditorForm>);
    // The properties dialog is reached through hooks instead of a class name, so it has its own
    // registration.
    RegisterItemPropertiesDialog();
}

} // namespace kestrova
