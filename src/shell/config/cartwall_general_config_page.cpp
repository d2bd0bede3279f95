/*
 * Edits the general settings of the cart wall, stored partly in the main and partly in the GUI
 * configuration. FormCreate loads the controls and connects them afterwards, and SaveConfig writes
 * the same keys back. The enable box and the two size boxes also act at once:
 * UpdateCartPlayerNodes passes the player count to the engine and rebuilds the cart wall's
 * playback nodes in the device configuration, before anything is saved.
 */
#include "shell/config/cartwall_general_config_page.h"

#include "core/contracts/audio_device.h"
#include "core/contracts/audio_device_config.h"
#include "core/contracts/configuration.h"
#include "core/contracts/engine.h"
#include "core/enum_config.h"
#include "core/player_enums.h"
#include "gui/options/option_values.h"
#include "gui/qt_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace kestrova {

namespace {

const char* const kCartwallGeneralSection = "Cartwall";

QSpinBox* NewCartwallGeneralCount(QWidget* parent, const char* name, int maximum) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(name);
    // The box also forces values set by code into this range, so a stored number beyond it is
    // shown, and later saved, as the nearest limit.
    box->setRange(0, maximum);
    return box;
}

QLineEdit* NewCartwallGeneralEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

} // namespace

TCartwallGeneralConfigPageForm::TCartwallGeneralConfigPageForm(QWidget* owner,
                                                               const TInstanceRef& instance,
                                                               bool live)
    : TBaseConfigPageForm(owner, instance, live) {
    auto* layout = new QFormLayout(pnlMain);
    cbEnabled = new QCheckBox(ToQString(_("Enable cartwall")), pnlMain);
    cbEnabled->setObjectName("cbEnabled");
    layout->addRow(cbEnabled);
    // Up to 20 on each side allows 400 players at most, and a 0 on either side gives none.
    udPlayerCountX = NewCartwallGeneralCount(pnlMain, "udPlayerCountX", 20);
    udPlayerCountY = NewCartwallGeneralCount(pnlMain, "udPlayerCountY", 20);
    auto* size = new QHBoxLayout();
    size->addWidget(udPlayerCountX);
    size->addWidget(udPlayerCountY);
    size->addStretch(1);
    layout->addRow(ToQString(_("Players (columns x rows):")), size);
    udEOFWarning = NewCartwallGeneralCount(pnlMain, "udEOFWarning", 3600);
    layout->addRow(ToQString(_("EOF warning (seconds):")), udEOFWarning);
    edDefaultSet = NewCartwallGeneralEdit(pnlMain, "edDefaultSet");
    btnDefaultSet = new QPushButton(ToQString(_("Browse...")), pnlMain);
    btnDefaultSet->setObjectName("btnDefaultSet");
    auto* defaultSet = new QHBoxLayout();
    defaultSet->addWidget(edDefaultSet, 1);
    defaultSet->addWidget(btnDefaultSet);
    layout->addRow(ToQString(_("Default cart set:")), defaultSet);
    cbDisplayMode = new QComboBox(pnlMain);
    cbDisplayMode->setObjectName("cbDisplayMode");
    // Entries are added in enum order from 0, so an entry's position equals its enum value.
    // FormCreate and SaveConfig cast between the two and depend on this order.
    for (size_t i = 0; i < EnumCount<TPlayerDisplayMode>(); ++i)
        cbDisplayMode->addItem(
            ToQString(PlayerDisplayModeCaption(static_cast<TPlayerDisplayMode>(i))));
    layout->addRow(ToQString(_("Display mode:")), cbDisplayMode);
    cbClickCommand = new QComboBox(pnlMain);
    cbClickCommand->setObjectName("cbClickCommand");
    // The same rule holds here: sorting or leaving out a command would make the saved value differ
    // from the one chosen.
    for (size_t i = 0; i < EnumCount<TPlayerCommand>(); ++i)
        cbClickCommand->addItem(ToQString(EnumCaption(static_cast<TPlayerCommand>(i))));
    layout->addRow(ToQString(_("Click command:")), cbClickCommand);
    edTimeFormatRemain = NewCartwallGeneralEdit(pnlMain, "edTimeFormatRemain");
    edTimeFormatElapsed = NewCartwallGeneralEdit(pnlMain, "edTimeFormatElapsed");
    edTimeFormatRamp = NewCartwallGeneralEdit(pnlMain, "edTimeFormatRamp");
    layout->addRow(ToQString(_("Remaining time format:")), edTimeFormatRemain);
    layout->addRow(ToQString(_("Elapsed time format:")), edTimeFormatElapsed);
    layout->addRow(ToQString(_("Ramp format:")), edTimeFormatRamp);
}

std::string TCartwallGeneralConfigPageForm::GetPagePath() {
    return _("Cartwall") + "\\" + _("General");
}

void TCartwallGeneralConfigPageForm::FormCreate() {
    TBaseConfigPageForm::FormCreate();
    TRef<IConfiguration> config = Instance()->GetConfig();
    const std::string s = kCartwallGeneralSection;
    cbEnabled->setChecked(config->ReadOnOff(ccMain, s, "Enabled", true));
    // With nothing stored the wall is enabled with 3 columns and 1 row, which makes three players.
    udPlayerCountX->setValue(config->ReadInteger(ccMain, s, "PlayerCountX", 3));
    udPlayerCountY->setValue(config->ReadInteger(ccMain, s, "PlayerCountY", 1));
    udEOFWarning->setValue(config->ReadInteger(ccMain, s, "EOFWarning", 10));
    edDefaultSet->setText(ToQString(config->ReadString(ccMain, s, "DefaultSet", "")));
    cbDisplayMode->setCurrentIndex(
        static_cast<int>(ReadPlayerDisplayMode(*config, ccGUI, s, dmRemain, "DisplayMode")));
    cbClickCommand->setCurrentIndex(
        static_cast<int>(ReadPlayerCommand(*config, ccGUI, s, "ClickCommand", pcNone)));
    edTimeFormatRemain->setText(
        ToQString(config->ReadString(ccGUI, s, "TimeFormatRemain", "nn:ss")));
    edTimeFormatElapsed->setText(
        ToQString(config->ReadString(ccGUI, s, "TimeFormatElapsed", "nn:ss")));
    edTimeFormatRamp->setText(ToQString(config->ReadString(ccGUI, s, "TimeFormatRamp", "ss")));
    // Called once by hand after loading, with the signals connected only below. Connected earlier,
    // setting the columns to 3 while the rows were still 0 would have rebuilt the nodes for an
    // empty wall.
    UpdateCartPlayerNodes();
    connect(cbEnabled, &QCheckBox::toggled, this, [this] { UpdateCartPlayerNodes(); });
    connect(udPlayerCountX, &QSpinBox::valueChanged, this, [this] { UpdateCartPlayerNodes(); });
    connect(udPlayerCountY, &QSpinBox::valueChanged, this, [this] { UpdateCartPlayerNodes(); });
    connect(btnDefaultSet, &QPushButton::clicked, this, [this] { btnDefaultSetClick(); });
}

void TCartwallGeneralConfigPageForm::UpdateCartPlayerNodes() {
    const int count = udPlayerCountX->value() * udPlayerCountY->value();
    // A disabled wall reports 0 players to the engine, while the device nodes below follow the
    // size alone and so remain assignable.
    if (TRef<IEngineInfo> info = Instance()->GetEngineInfo())
        info->SetCartPlayerCount(cbEnabled->isChecked() ? count : 0);
    TRef<IAudioDeviceConfig> devices = Instance()->GetDeviceConfig();
    if (!devices)
        return;
    // Stays open over the delete and the adds that follow, until the method returns.
    TUpdateBracket<IAudioDeviceConfig> bracket(devices.get());
    // The prefix covers the two shared nodes and those of every player. Without this step, going
    // from three players to two would leave Cartwall2 and Cartwall2_PFL behind. Any other playback
    // node whose ID begins this way would be removed too.
    devices->DeleteNodesByPrefix(adtPlayback, "Cartwall");
    // Only the readable paths are translated; the IDs stay fixed, as assignments are looked up by
    // them.
    const std::string cartwall = _("Cartwall") + "\\";
    // This node and the PFL node below are the defaults of the players' nodes, so one device set
    // here serves each player that has none of its own.
    devices->AddNode(adtPlayback, "Cartwall", "Default", cartwall + _("Playback"),
                     IPlaybackDevice::IID, true);
    devices->AddNode(adtPlayback, "Cartwall_PFL", "Default", cartwall + _("PFL"),
                     IPlaybackDevice::IID, true);
    for (int i = 0; i < count; ++i) {
        // IDs count from 0 and captions from 1: the first player is Cartwall0, shown as "Player
        // 1". Three players give 2 + 3 * 2 = 8 nodes in all. Since an ID depends only on the
        // player's number, an assignment finds its node again after a rebuild.
        const std::string id = Format("Cartwall%d", i);
        const std::string path = cartwall + Format(_("Player %d"), i + 1) + "\\";
        devices->AddNode(adtPlayback, id, "Cartwall", path + _("Playback"), IPlaybackDevice::IID,
                         true);
        devices->AddNode(adtPlayback, id + "_PFL", "Cartwall_PFL", path + _("PFL"),
                         IPlaybackDevice::IID, true);
    }
}

void TCartwallGeneralConfigPageForm::btnDefaultSetClick() {
    // The dialog starts from the path now in the field. Cancelling returns an empty name and
    // leaves the field as it was.
    const QString file = QFileDialog::getOpenFileName(
        this, ToQString(_("Default cart set")), edDefaultSet->text(),
        ToQString(_("Cart sets")) + " (*.kvc);;" + ToQString(_("All files")) + " (*)");
    if (!file.isEmpty())
        edDefaultSet->setText(file);
}

void TCartwallGeneralConfigPageForm::SaveConfig() {
    TBaseConfigPageForm::SaveConfig();
    TRef<IConfiguration> config = Instance()->GetConfig();
    const std::string s = kCartwallGeneralSection;
    // Each section and key has to match its read in FormCreate, or the setting would come back as
    // its default. The engine's player count and the device nodes need no update here, as the
    // controls' signals have already seen to that.
    config->WriteOnOff(ccMain, s, "Enabled", cbEnabled->isChecked());
    config->WriteInteger(ccMain, s, "PlayerCountX", udPlayerCountX->value());
    config->WriteInteger(ccMain, s, "PlayerCountY", udPlayerCountY->value());
    config->WriteInteger(ccMain, s, "EOFWarning", udEOFWarning->value());
    config->WriteString(ccMain, s, "DefaultSet", FromQString(edDefaultSet->text()));
    // A combo box with nothing selected reports -1, which max turns into the first enum value, so
    // the cast always gets a valid position.
    WritePlayerDisplayMode(*config, ccGUI, s, "DisplayMode",
                           static_cast<TPlayerDisplayMode>(std::max(0, cbDisplayMode->currentIndex())));
    WritePlayerCommand(*config, ccGUI, s, "ClickCommand",
                       static_cast<TPlayerCommand>(std::max(0, cbClickCommand->currentIndex())));
    config->WriteString(ccGUI, s, "TimeFormatRemain", FromQString(edTimeFormatRemain->text()));
    config->WriteString(ccGUI, s, "TimeFormatElapsed", FromQString(edTimeFormatElapsed->text()));
    config->WriteString(ccGUI, s, "TimeFormatRamp", FromQString(edTimeFormatRamp->text()));
}

} // namespace kestrova
