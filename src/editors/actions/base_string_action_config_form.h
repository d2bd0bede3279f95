#pragma once
// TBaseStringActionConfigForm: the dialog of an action driven by one text (serial data, a file
// name ...): the text in edData, labelled with the action's own caption of it.

#include "editors/actions/base_action_config_form.h"

class QHBoxLayout;
class QLabel;

namespace kestrova {

class TBaseStringActionConfigForm : public TBaseActionConfigForm {
    KESTROVA_FORM(TBaseStringActionConfigForm)
public:
    TBaseStringActionConfigForm(QWidget* owner, const TInstanceRef& instance,
                                const TRef<IInterface>& configObject, void* data);

    static int32_t SupportsObject(const TRef<IInterface>& configObject);

    void LoadConfig() override;
    void SaveConfig() override;

    TRef<IStringAction> StringAction() const { return Supports<IStringAction>(ConfigObject()); }

    QLabel* lblDataCaption = nullptr;
    QLineEdit* edData = nullptr;
    // The row that holds edData, so that subclasses can put a button beside it.
    QHBoxLayout* DataRow() const { return m_dataRow; }

private:
    QHBoxLayout* m_dataRow = nullptr;
};

} // namespace kestrova
