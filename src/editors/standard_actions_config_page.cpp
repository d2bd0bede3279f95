/*
 * Loads the standard action lists, shows one at a time in the inherited editor and writes them
 * back on apply. The enum value, the index in m_lists and the combo box row are the same number.
 * FormCreate fills each slot through LoadList, which also records whether the file came in whole
 * and the XML as loaded; ApplyConfig goes through all slots, not just the one shown, and uses that
 * record to decide what to save.
 */
#include "editors/standard_actions_config_page.h"

#include "core/contracts/factory.h"
#include "core/contracts/logger.h"
#include "core/enum_names.h"
#include "core/standard_action_list.h"
#include "core/xml.h"
#include "gui/qt_text.h"

#include <QComboBox>
#include <QVBoxLayout>

#include <filesystem>

namespace kestrova {

TStandardActionsConfigPageForm::TStandardActionsConfigPageForm(QWidget* owner,
                                                               const TInstanceRef& instance,
                                                               bool live)
    : TEditActionListForm(owner, instance, live) {
    cbActionList = new QComboBox(pnlMain);
    cbActionList->setObjectName("cbActionList");
    // Index 0 puts the combo box above what the layout already holds; the cast relies on pnlMain
    // having a QVBoxLayout.
    static_cast<QVBoxLayout*>(pnlMain->layout())->insertWidget(0, cbActionList);
}

std::string TStandardActionsConfigPageForm::GetPagePath() { return _("Actions"); }

void TStandardActionsConfigPageForm::FormCreate() {
    TEditActionListForm::FormCreate();
    for (size_t i = 0; i < m_lists.size(); ++i) {
        const auto list = static_cast<TStandardActionList>(i);
        LoadList(list);
        cbActionList->addItem(ToQString(StandardActionListCaption(list)));
    }
    // Connected only after the loop: the first row added to an empty combo box already moves its
    // index from -1 to 0 and would fire the signal. For the same reason setCurrentIndex(0) changes
    // nothing here and emits nothing, so the handler is called directly.
    connect(cbActionList, &QComboBox::currentIndexChanged, this, [this] { cbActionListChange(); });
    cbActionList->setCurrentIndex(0);
    cbActionListChange();
}

void TStandardActionsConfigPageForm::LoadList(TStandardActionList list) {
    TStandardListState& state = m_lists[list];
    state.actions = Instance()->GetFactory()->CreateActionList();
    state.whole = true;
    const std::string fileName = StandardActionListFileName(Instance(), list);
    std::error_code missing;
    if (std::filesystem::exists(fileName, missing)) {
        try {
            state.actions->LoadFromFile(fileName);
            // The list drops entries of kinds no module registered without a word; counting the
            // file's entries tells.
            const TRef<XmlDocument> document = LoadXMLFile(fileName);
            size_t entries = 0;
            for (const XmlElement& child : document->DocumentElement().ChildNodes())
                entries += child.IsElement() ? 1 : 0;
            // With 5 elements in the file and 4 actions in the list, one was dropped, so whole
            // turns false although nothing was thrown.
            if (entries != static_cast<size_t>(state.actions->GetCount())) {
                state.whole = false;
                Instance()->GetLogger()->SystemLog(
                    lcWarning, Format(_("Error loading %s: %s"), fileName,
                                      _("actions of kinds no loaded module provides were left out")));
            }
        } catch (const std::exception& e) {
            state.whole = false;
            // Drops whatever was read before the failure, so the XML recorded below is that of an
            // empty list.
            state.actions->Clear();
            Instance()->GetLogger()->SystemLog(lcWarning,
                                               Format(_("Error loading %s: %s"), fileName, e.what()));
        }
    }
    state.loadedXML = state.actions->GetXMLUTF8(ofNone, true);
}

void TStandardActionsConfigPageForm::cbActionListChange() {
    const int index = cbActionList->currentIndex();
    if (index >= 0 && index < static_cast<int>(m_lists.size()))
        SetActionList(m_lists[index].actions);
}

void TStandardActionsConfigPageForm::ApplyConfig() {
    TEditActionListForm::ApplyConfig();
    for (size_t i = 0; i < m_lists.size(); ++i) {
        const auto list = static_cast<TStandardActionList>(i);
        const TStandardListState& state = m_lists[i];
        // A missing file leaves whole true, so its list goes on to be saved. An incomplete list is
        // saved once its XML differs from loadedXML, for example after one action is added to a
        // list that failed to load.
        if (!state.whole && state.actions->GetXMLUTF8(ofNone, true) == state.loadedXML) {
            Instance()->GetLogger()->SystemLog(
                lcWarning, Format(_("%s did not load completely and was not edited: the file was "
                                    "kept as it is."),
                                  StandardActionListFileName(Instance(), list)));
            continue;
        }
        SaveStandardActionList(Instance(), list, state.actions);
    }
}

} // namespace kestrova
