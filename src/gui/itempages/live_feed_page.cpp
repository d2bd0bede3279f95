/*
 * Edits the record device and the delay of a live feed item. FormCreate fills the combo box once
 * from the instance's device list, storing a list index with each entry; LoadItem matches the
 * item's device ID against those entries, and SaveItem turns the chosen entry back into an ID. The
 * delay travels as text, formatted by DelayToText and parsed again on saving.
 */
#include "gui/itempages/live_feed_page.h"

#include "core/contracts/audio_device.h"
#include "core/contracts/audio_device_list.h"
#include "core/number_text.h"
#include "gui/qt_text.h"
#include "playlist/live_feed_playlist_item.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kestrova {
namespace {

// Entry data: the device's list index, kNoRecording, or kUnavailable (the item's own ID).
constexpr int kNoRecording = -1;
// Both markers are negative so that they can't collide with a list index, which starts at 0.
constexpr int kUnavailable = -2;

} // namespace

TLiveFeedEditPlaylistItemPageForm::TLiveFeedEditPlaylistItemPageForm(QWidget* owner,
                                                                     const TInstanceRef& instance)
    : TBaseEditPlaylistItemPageForm(owner, instance) {
    auto* layout = new QVBoxLayout(this);
    gbRecordDevice = new QGroupBox(ToQString(_("Record device")), this);
    auto* device = new QVBoxLayout(gbRecordDevice);
    cbRecordDevice = new QComboBox(gbRecordDevice);
    cbRecordDevice->setObjectName("cbRecordDevice");
    device->addWidget(cbRecordDevice);
    layout->addWidget(gbRecordDevice);
    gbSettings = new QGroupBox(ToQString(_("Settings")), this);
    auto* settings = new QFormLayout(gbSettings);
    lblDelay = new QLabel(ToQString(_("Delay (seconds):")), gbSettings);
    edDelay = new QLineEdit(gbSettings);
    edDelay->setObjectName("edDelay");
    settings->addRow(lblDelay, edDelay);
    layout->addWidget(gbSettings);
    layout->addStretch();
}

std::string TLiveFeedEditPlaylistItemPageForm::GetClassDescription() { return _("Live Feed"); }

bool TLiveFeedEditPlaylistItemPageForm::SupportsItem(const TRef<IInterface>& item,
                                                     const TRef<IInterface>&) {
    return SupportsIntf<ILiveFeedPlaylistItem>(item);
}

void TLiveFeedEditPlaylistItemPageForm::FormCreate() {
    TBaseEditPlaylistItemPageForm::FormCreate();
    cbRecordDevice->addItem(ToQString(_("No recording")), kNoRecording);
    cbRecordDevice->setCurrentIndex(0);
    // Entry 0 is taken by "No recording", so device 0 stands at entry 1. Without a device list
    // that first entry remains the only one.
    if (TRef<IRecordDeviceList> devices = Instance()->GetRecordDevices())
        for (int32_t i = 0; i < devices->GetCount(); ++i)
            cbRecordDevice->addItem(ToQString(devices->GetItem(i)->GetDisplayName()), i);
}

void TLiveFeedEditPlaylistItemPageForm::RemoveUnavailableEntry() {
    // Removing one entry is enough, because LoadItem calls this before it adds another.
    const int index = cbRecordDevice->findData(kUnavailable);
    if (index >= 0)
        cbRecordDevice->removeItem(index);
}

void TLiveFeedEditPlaylistItemPageForm::LoadItem() {
    TBaseEditPlaylistItemPageForm::LoadItem();
    auto item = Supports<ILiveFeedPlaylistItem>(Item());
    // An entry left by a previously loaded item would otherwise stay selectable and show the wrong
    // ID.
    RemoveUnavailableEntry();
    cbRecordDevice->setCurrentIndex(0);
    if (!item)
        return;
    const std::string id = item->GetRecordDevice();
    TRef<IRecordDeviceList> devices = Instance()->GetRecordDevices();
    // An empty ID means no recording: entry 0 is already selected, so the search and the extra
    // entry are both skipped.
    bool found = id.empty();
    for (int entry = 1; entry < cbRecordDevice->count() && !found; ++entry) {
        const int index = cbRecordDevice->itemData(entry).toInt();
        // The list is fetched anew and may be shorter than when the combo box was filled, hence
        // the range check before GetItem.
        if (devices && index < devices->GetCount() && devices->GetItem(index)->GetID() == id) {
            cbRecordDevice->setCurrentIndex(entry);
            found = true;
        }
    }
    if (!found) {
        cbRecordDevice->addItem(ToQString(Format(_("%s (not available)"), id)), kUnavailable);
        cbRecordDevice->setCurrentIndex(cbRecordDevice->count() - 1);
    }
    edDelay->setText(ToQString(DelayToText(item->GetDelay())));
}

void TLiveFeedEditPlaylistItemPageForm::SaveItem() {
    TBaseEditPlaylistItemPageForm::SaveItem();
    auto item = Supports<ILiveFeedPlaylistItem>(Item());
    if (!item)
        return;
    const int index = cbRecordDevice->currentData().toInt();
    if (index == kNoRecording) {
        item->SetRecordDevice("");
    } else if (index >= 0) {
        TRef<IRecordDeviceList> devices = Instance()->GetRecordDevices();
        // When the index is no longer in the list, the item keeps the ID it had.
        if (devices && index < devices->GetCount())
            item->SetRecordDevice(devices->GetItem(index)->GetID());
    } // kUnavailable: the item keeps its ID
    // 0.0 is the fallback, which fits DelayToText showing a zero delay as an empty field.
    item->SetDelay(StrToFloatAnySeparatorDef(FromQString(edDelay->text().trimmed()), 0.0));
}

std::string DelayToText(double delay) {
    // Written as a negated comparison so that NaN gives an empty text as well.
    if (!(delay > 0.0))
        return {};
    // Three fixed decimals guarantee a point, which stops the loop before it reaches zeros of the
    // whole part: 10 becomes "10.000", then "10.", then "10"; 1.5 becomes "1.500", then "1.5". A
    // positive delay that rounds to "0.000" shows as "0".
    QString text = QString::number(delay, 'f', 3);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return FromQString(text);
}

} // namespace kestrova
