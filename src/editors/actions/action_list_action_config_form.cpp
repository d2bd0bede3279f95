/*
 * Lets the user edit an action's list without touching it until saving. LoadConfig fills m_copy
 * and hands it to the embedded editor, and SaveConfig copies it back. The constructor makes only
 * the empty tab; FormCreate adds the editor, which LoadConfig needs.
 */
#include "editors/actions/action_list_action_config_form.h"

#include "core/contracts/factory.h"
#include "editors/edit_action_list_form.h"
#include "gui/qt_text.h"

#include <QTabWidget>
#include <QVBoxLayout>

namespace kestrova {

TActionListActionConfigForm::TActionListActionConfigForm(QWidget* owner,
                                                         const TInstanceRef& instance,
                                                         const TRef<IInterface>& configObject,
                                                         void* data)
    : TBaseActionConfigForm(owner, instance, configObject, data) {
    tsActionList = new QWidget(pcMain);
    tsActionList->setObjectName("tsActionList");
    new QVBoxLayout(tsActionList);
    tsActionList->layout()->setContentsMargins(0, 0, 0, 0);
    pcMain->insertTab(0, tsActionList, ToQString(_("Action List")));
    // Inserting a tab in front of the current one leaves the old one current, so the new tab has
    // to be selected.
    pcMain->setCurrentIndex(0);
    resize(480, 400);
}

int32_t TActionListActionConfigForm::SupportsObject(const TRef<IInterface>& configObject) {
    // 2 ranks above the 1 that the base form gives for any action.
    return Supports<IActionListAction>(configObject) ? 2 : 0;
}

void TActionListActionConfigForm::FormCreate() {
    // The editor is there before the inherited create handler loads the action into it.
    m_editor = RunFormCreate(new TEditActionListForm(tsActionList, Instance()));
    m_editor->setObjectName("EditActionList");
    m_editor->EmbedIn(tsActionList);
    tsActionList->layout()->addWidget(m_editor);
    TBaseActionConfigForm::FormCreate();
}

void TActionListActionConfigForm::LoadConfig() {
    TBaseActionConfigForm::LoadConfig();
    auto action = Supports<IActionListAction>(ConfigObject());
    if (!action)
        return;
    // A new copy for each load, so edits from before are dropped. It stays empty if the action has
    // no list.
    m_copy = Instance()->GetFactory()->CreateActionList();
    if (TRef<IActionList> list = action->GetActionList())
        m_copy->Copy(TRef<IPersistentList>(list.get()), true);
    m_editor->SetActionList(m_copy);
}

void TActionListActionConfigForm::SaveConfig() {
    TBaseActionConfigForm::SaveConfig();
    auto action = Supports<IActionListAction>(ConfigObject());
    // Without an earlier load there is no copy, and the action's list is left alone.
    if (!action || !m_copy)
        return;
    // The contents go into the existing list object, so references to it stay valid.
    if (TRef<IActionList> list = action->GetActionList())
        list->Copy(TRef<IPersistentList>(m_copy.get()), true);
}

} // namespace kestrova
