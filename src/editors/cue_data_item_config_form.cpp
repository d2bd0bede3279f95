/*
 * Edits the position of a cue data item, and for track markers also the title and artists. The
 * base form splits a position in seconds into a clock time and a millisecond count on load and
 * joins them again on save. The track form puts its rows into the same form layout and calls the
 * base version first in both directions, so the position is handled in one place.
 */
#include "editors/cue_data_item_config_form.h"

#include "core/contracts/cue_data.h"
#include "core/contracts/strings.h"
#include "gui/qt_text.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace kestrova {

namespace {

// Milliseconds shown with three digits ("005").
class TCueMillisecondsBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    // lineEdit() is protected in QSpinBox, so the form needs this to reach the inner edit.
    QLineEdit* Edit() const { return lineEdit(); }

protected:
    QString textFromValue(int value) const override { return QString::asprintf("%.3d", value); }
};

} // namespace

TBaseCueDataItemConfigForm::TBaseCueDataItemConfigForm(QWidget* owner, const TInstanceRef& instance,
                                                       const TRef<IInterface>& configObject, void* data)
    : TBaseConfigForm(owner, instance, configObject, data) {
    auto* outer = new QVBoxLayout(pnlMain);
    // The form layout sits in a widget of its own so that derived forms can append rows through
    // Fields(); the stretch below keeps the rows at the top.
    m_fields = new QWidget(pnlMain);
    outer->addWidget(m_fields);
    outer->addStretch();
    auto* layout = new QFormLayout(m_fields);
    auto* row = new QHBoxLayout;
    dtpPosition = new QTimeEdit(m_fields);
    dtpPosition->setObjectName("dtpPosition");
    dtpPosition->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto* milliseconds = new TCueMillisecondsBox(m_fields);
    milliseconds->setRange(0, 999);
    udMilliseconds = milliseconds;
    udMilliseconds->setObjectName("udMilliseconds");
    edMilliseconds = milliseconds->Edit();
    edMilliseconds->setObjectName("edMilliseconds");
    row->addWidget(dtpPosition);
    row->addWidget(udMilliseconds);
    row->addStretch();
    layout->addRow(ToQString(_("Position:")), row);
}

int32_t TBaseCueDataItemConfigForm::SupportsObject(const TRef<IInterface>& configObject) {
    return Supports<ICueDataItem>(configObject) ? 1 : 0;
}

void TBaseCueDataItemConfigForm::LoadConfig() {
    TBaseConfigForm::LoadConfig();
    auto item = Supports<ICueDataItem>(ConfigObject());
    if (!item)
        return;
    // Rounds to whole milliseconds, because truncation would lose one when the product lands just
    // below an integer. 3725.678 s gives 3725678 ms, shown as 01:02:05 and 678.
    const int64_t ms = std::llround(item->GetPosition() * 1000.0);
    dtpPosition->setTime(QTime(0, 0).addMSecs(static_cast<int>(ms - ms % 1000)));
    udMilliseconds->setValue(static_cast<int>(ms % 1000));
}

// Joins the two fields in seconds: 01:02:05 and 678 become 3725 + 0.678 = 3725.678.
void TBaseCueDataItemConfigForm::SaveConfig() {
    TBaseConfigForm::SaveConfig();
    if (auto item = Supports<ICueDataItem>(ConfigObject()))
        item->SetPosition(QTime(0, 0).secsTo(dtpPosition->time()) + udMilliseconds->value() / 1000.0);
}

TTrackCueDataItemConfigForm::TTrackCueDataItemConfigForm(QWidget* owner, const TInstanceRef& instance,
                                                         const TRef<IInterface>& configObject, void* data)
    : TBaseCueDataItemConfigForm(owner, instance, configObject, data) {
    // The cast holds because the base constructor, already finished here, gave Fields() a
    // QFormLayout.
    auto* layout = static_cast<QFormLayout*>(Fields()->layout());
    edTitle = new QLineEdit(Fields());
    edTitle->setObjectName("edTitle");
    memArtists = new QPlainTextEdit(Fields());
    memArtists->setObjectName("memArtists");
    layout->addRow(ToQString(_("Title:")), edTitle);
    layout->addRow(ToQString(_("Artists:")), memArtists);
}

// Returns 2 where the base form returns 1, which marks this form as the closer match for a track
// marker.
int32_t TTrackCueDataItemConfigForm::SupportsObject(const TRef<IInterface>& configObject) {
    return Supports<ITrackCueDataItem>(configObject) ? 2 : 0;
}

void TTrackCueDataItemConfigForm::LoadConfig() {
    TBaseCueDataItemConfigForm::LoadConfig();
    if (auto track = Supports<ITrackCueDataItem>(ConfigObject())) {
        edTitle->setText(ToQString(track->GetTitle()));
        // Line breaks become single line feeds, and trimming removes a trailing break that would
        // show as an empty last line.
        memArtists->setPlainText(ToQString(track->GetArtists()->GetText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed());
    }
}

void TTrackCueDataItemConfigForm::SaveConfig() {
    TBaseCueDataItemConfigForm::SaveConfig();
    if (auto track = Supports<ITrackCueDataItem>(ConfigObject())) {
        track->SetTitle(FromQString(edTitle->text()));
        track->GetArtists()->SetText(FromQString(memArtists->toPlainText()));
    }
}

} // namespace kestrova
