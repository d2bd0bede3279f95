/*
 * Builds the general action dialog and moves settings between an IAction and the widgets. Both
 * LoadConfig and SaveConfig run the inherited version first and stop there if the config object is
 * no action. Load and save must agree on two encodings: a playlist box entry is the playlist value
 * plus one, and the sign of the time offset is held by the radio buttons.
 */
#include "editors/actions/base_action_config_form.h"

#include "core/contracts/engine.h"
#include "gui/qt_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>
#include <cstdlib>

namespace kestrova {
namespace {
// The picker shows a time of day: an offset of a day or more shows as its last second.
constexpr int kActionFormLongestOffset = 86399;
} // namespace

TBaseActionConfigForm::TBaseActionConfigForm(QWidget* owner, const TInstanceRef& instance,
                                             const TRef<IInterface>& configObject, void* data)
    : TBaseConfigForm(owner, instance, configObject, data) {
    auto* layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    pcMain = new QTabWidget(pnlMain);
    pcMain->setObjectName("pcMain");
    layout->addWidget(pcMain);
    tsOptions = new QWidget(pcMain);
    tsOptions->setObjectName("tsOptions");
    pcMain->addTab(tsOptions, ToQString(_("Options")));
    auto* options = new QFormLayout(tsOptions);
    edTitle = new QLineEdit(tsOptions);
    edTitle->setObjectName("edTitle");
    options->addRow(ToQString(_("Title:")), edTitle);
    cbUseVariables = new QCheckBox(ToQString(_("Use variables")), tsOptions);
    cbUseVariables->setObjectName("cbUseVariables");
    options->addRow(cbUseVariables);
    auto* offset = new QHBoxLayout;
    dtkTimeOffset = new QTimeEdit(tsOptions);
    dtkTimeOffset->setObjectName("dtkTimeOffset");
    dtkTimeOffset->setDisplayFormat("HH:mm:ss");
    rbTimeOffsetForward = new QRadioButton(ToQString(_("Forward")), tsOptions);
    rbTimeOffsetForward->setObjectName("rbTimeOffsetForward");
    rbTimeOffsetBackward = new QRadioButton(ToQString(_("Backward")), tsOptions);
    rbTimeOffsetBackward->setObjectName("rbTimeOffsetBackward");
    // Both buttons have tsOptions as parent, which makes them exclusive: checking one unchecks the
    // other, so SaveConfig needs to ask only one of them.
    rbTimeOffsetForward->setChecked(true);
    offset->addWidget(dtkTimeOffset);
    offset->addWidget(rbTimeOffsetForward);
    offset->addWidget(rbTimeOffsetBackward);
    offset->addStretch(1);
    options->addRow(ToQString(_("Time offset:")), offset);
    cbPlaylist = new QComboBox(tsOptions);
    cbPlaylist->setObjectName("cbPlaylist");
    options->addRow(ToQString(_("Playlist:")), cbPlaylist);
    resize(420, 300);
}

int32_t TBaseActionConfigForm::SupportsObject(const TRef<IInterface>& configObject) {
    // The lowest positive answer; forms for narrower action interfaces return 2.
    return Supports<IAction>(configObject) ? 1 : 0;
}

QFormLayout* TBaseActionConfigForm::ParameterLayout(const char* name, const std::string& caption) {
    // Only the first call makes the tab. Later calls return the same layout and ignore their name
    // and caption.
    if (!m_parameters) {
        m_parameters = new QWidget(pcMain);
        m_parameters->setObjectName(name);
        new QFormLayout(m_parameters);
        pcMain->insertTab(0, m_parameters, ToQString(caption));
        pcMain->setCurrentIndex(0);
    }
    // The cast holds because the only layout given to m_parameters is the QFormLayout made above.
    return static_cast<QFormLayout*>(m_parameters->layout());
}

int32_t TBaseActionConfigForm::PlaylistCount() const {
    // The engine info is preferred and the engine itself comes second. With neither, the count is
    // 0 and the box offers just the default playlist and whatever the action's own value needs.
    if (TRef<IEngineInfo> info = Instance()->GetEngineInfo())
        return info->GetPlaybackControlCount();
    if (TRef<IEngine> engine = Instance()->GetEngine())
        return engine->GetPlaybackControlCount();
    return 0;
}

void TBaseActionConfigForm::LoadConfig() {
    TBaseConfigForm::LoadConfig();
    TRef<IAction> action = Action();
    if (!action)
        return;
    // Emptied first, so that loading again does not double the entries.
    cbPlaylist->clear();
    cbPlaylist->addItem(ToQString(_("Default playlist")));
    const int32_t count = PlaylistCount();
    // Entry 0 is the default playlist, value -1. Entry i is playlist value i - 1, so value 2 is
    // shown as "Playlist 3".
    for (int32_t i = 1; i <= count; ++i)
        cbPlaylist->addItem(ToQString(Format(_("Playlist %d"), i)));
    setWindowTitle(ToQString(Format(_("Configure Action - %s"), action->GetCaption())));
    edTitle->setText(ToQString(action->GetTitle()));
    cbUseVariables->setChecked(action->GetUseVariables());
    const int32_t offset = action->GetTimeOffset();
    (offset < 0 ? rbTimeOffsetBackward : rbTimeOffsetForward)->setChecked(true);
    // Widened to 64 bits before the sign is dropped, because the lowest int32_t has no positive
    // counterpart. An offset of -90 checks Backward and gives 90 seconds.
    const int seconds = static_cast<int>(std::min<int64_t>(std::llabs(int64_t{offset}),
                                                           kActionFormLongestOffset));
    // QTime wraps at midnight, so without the limit above an offset of 86400 would show as
    // 00:00:00.
    dtkTimeOffset->setTime(QTime(0, 0).addSecs(seconds));
    // A playlist beyond the engine's count (a list made for a larger station) keeps its entry,
    // so that saving does not move the action to another playlist.
    const int entry = std::max(0, action->GetPlaylist() + 1);
    // With three entries and entry 5 wanted, this adds "Playlist 3", "Playlist 4" and "Playlist 5"
    // and stops at a count of 6.
    while (cbPlaylist->count() <= entry)
        cbPlaylist->addItem(ToQString(Format(_("Playlist %d"), cbPlaylist->count())));
    cbPlaylist->setCurrentIndex(entry);
}

void TBaseActionConfigForm::SaveConfig() {
    TBaseConfigForm::SaveConfig();
    TRef<IAction> action = Action();
    if (!action)
        return;
    action->SetTitle(FromQString(edTitle->text()));
    action->SetUseVariables(cbUseVariables->isChecked());
    const auto seconds = static_cast<int32_t>(
        std::lround(dtkTimeOffset->time().msecsSinceStartOfDay() / 1000.0));
    // 00:01:30 with Backward becomes -90. A zero offset has no sign, so it loads as Forward next
    // time.
    action->SetTimeOffset(rbTimeOffsetBackward->isChecked() ? -seconds : seconds);
    // Reverses the shift made on loading: entry 0 gives -1, "Playlist 3" gives 2.
    action->SetPlaylist(cbPlaylist->currentIndex() - 1);
}

} // namespace kestrova
