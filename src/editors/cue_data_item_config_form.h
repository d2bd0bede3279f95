#pragma once
// The dialogs of one cue data item: TBaseCueDataItemConfigForm edits its position as a time of
// day and three-digit milliseconds; TTrackCueDataItemConfigForm adds a track marker's title and
// artists (one a line).

#include "gui/config/base_config_form.h"

class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTimeEdit;

namespace kestrova {

class ICueDataItem;

class TBaseCueDataItemConfigForm : public TBaseConfigForm {
    KESTROVA_FORM(TBaseCueDataItemConfigForm)
public:
    TBaseCueDataItemConfigForm(QWidget* owner, const TInstanceRef& instance, const TRef<IInterface>& configObject,
                               void* data);
    static int32_t SupportsObject(const TRef<IInterface>& configObject);
    void LoadConfig() override;
    void SaveConfig() override;

    QTimeEdit* dtpPosition = nullptr;
    QLineEdit* edMilliseconds = nullptr;
    QSpinBox* udMilliseconds = nullptr;

protected:
    QWidget* Fields() const { return m_fields; }

private:
    QWidget* m_fields = nullptr;
};

class TTrackCueDataItemConfigForm : public TBaseCueDataItemConfigForm {
    KESTROVA_FORM(TTrackCueDataItemConfigForm)
public:
    TTrackCueDataItemConfigForm(QWidget* owner, const TInstanceRef& instance, const TRef<IInterface>& configObject,
                                void* data);
    static int32_t SupportsObject(const TRef<IInterface>& configObject);
    void LoadConfig() override;
    void SaveConfig() override;

    QLineEdit* edTitle = nullptr;
    QPlainTextEdit* memArtists = nullptr;
};

} // namespace kestrova
