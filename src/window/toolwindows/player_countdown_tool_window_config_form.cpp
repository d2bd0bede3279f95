/*
 * Adds the countdown's own settings to the time dialog and moves them between the controls and the
 * window. The controls carry no data of their own: a combo index stands for a countdown type and a
 * list row for an option, so the order in which the constructor fills them must match LoadConfig
 * and SaveConfig.
 */
#include "window/toolwindows/player_countdown_tool_window_config_form.h"

#include "gui/qt_text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QListWidget>
#include <QVBoxLayout>

namespace kestrova {

namespace {

TPlayerCountdownToolWindowForm& CountdownWindowOf(TBaseToolWindowConfigForm& form) {
    return dynamic_cast<TPlayerCountdownToolWindowForm&>(*form.ToolWindow());
}

void SetCountdownOption(QListWidget& list, int row, bool on) {
    // The row must exist, since item() returns null for any other.
    list.item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

} // namespace

TPlayerCountdownToolWindowConfigForm::TPlayerCountdownToolWindowConfigForm(
    QWidget* owner, const TInstanceRef& instance, TBaseToolWindowForm* toolWindow)
    : TBaseTimeToolWindowConfigForm(owner, instance, toolWindow) {
    auto* rows = new QFormLayout;
    cbCountdownType = new QComboBox(tsText);
    cbCountdownType->setObjectName("cbCountdownType");
    // Items are added in enum order, so index and type convert into each other by a plain cast.
    for (int i = 0; i < kPlayerCountdownTypeCount; ++i)
        cbCountdownType->addItem(
            ToQString(PlayerCountdownTypeCaption(static_cast<TPlayerCountdownType>(i))));
    rows->addRow(ToQString(_("Countdown type:")), cbCountdownType);
    clbCountdownOptions = new QListWidget(tsText);
    clbCountdownOptions->setObjectName("clbCountdownOptions");
    // The order here fixes the rows: 0 is the nearest ramp, 1 the EOF warning.
    for (const std::string& caption :
         {_("Show only nearest ramp"), _("Show EOF warning after effective end")}) {
        auto* item = new QListWidgetItem(ToQString(caption), clbCountdownOptions);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Setting a state is what makes the check box appear; the flag alone only permits
        // toggling.
        item->setCheckState(Qt::Unchecked);
    }
    clbCountdownOptions->setMaximumHeight(60);
    rows->addRow(clbCountdownOptions);
    // Index 1 puts the rows after the first item of the page's layout, which must be a QVBoxLayout
    // for the unchecked cast.
    static_cast<QVBoxLayout*>(tsText->layout())->insertLayout(1, rows);
}

void TPlayerCountdownToolWindowConfigForm::LoadConfig() {
    TBaseTimeToolWindowConfigForm::LoadConfig();
    TPlayerCountdownToolWindowForm& window = CountdownWindowOf(*this);
    cbCountdownType->setCurrentIndex(window.CountdownType);
    SetCountdownOption(*clbCountdownOptions, 0, window.NearestRamp);
    SetCountdownOption(*clbCountdownOptions, 1, window.EOFWarningAfterEffectiveEnd);
}

void TPlayerCountdownToolWindowConfigForm::SaveConfig() {
    TBaseTimeToolWindowConfigForm::SaveConfig();
    TPlayerCountdownToolWindowForm& window = CountdownWindowOf(*this);
    // Takes effect in the window's fields only; writing them to the configuration is the window's
    // own SaveConfig.
    window.CountdownType = static_cast<TPlayerCountdownType>(cbCountdownType->currentIndex());
    window.NearestRamp = clbCountdownOptions->item(0)->checkState() == Qt::Checked;
    window.EOFWarningAfterEffectiveEnd = clbCountdownOptions->item(1)->checkState() == Qt::Checked;
}

} // namespace kestrova
