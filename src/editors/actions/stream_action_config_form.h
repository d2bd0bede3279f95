#pragma once
// TStreamActionConfigForm: the dialog of an action that plays or inserts a stream: the URL form
// with how long the stream plays, unlimited or a duration typed in the long time format.

#include "editors/actions/url_action_config_form.h"

namespace kestrova {

class TStreamActionConfigForm : public TURLActionConfigForm {
    KESTROVA_FORM(TStreamActionConfigForm)
public:
    TStreamActionConfigForm(QWidget* owner, const TInstanceRef& instance,
                            const TRef<IInterface>& configObject, void* data);

    static int32_t SupportsObject(const TRef<IInterface>& configObject);

    void LoadConfig() override;
    void SaveConfig() override;
    // A duration that does not parse, or parses as none, keeps the dialog open.
    void ValidateConfig(bool& accept) override;

    QRadioButton* rbUnlimited = nullptr;
    QRadioButton* rbDuration = nullptr;
    QLineEdit* edDuration = nullptr;

private:
    void UpdateDurationField();
    // The typed duration in seconds; 0 when it does not parse.
    double TypedDuration() const;
};

} // namespace kestrova
