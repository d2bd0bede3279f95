/*
 * Builds the dialog pages for the button's looks and its two action lists, and moves values
 * between them and the tool window. LoadConfig fills the controls and the private skin and list
 * copies; edits then change only those, and ShowPreview redraws the sample button from them. The
 * state tabs follow the numeric order of TButtonState, so a tab index, a caption index and a state
 * are interchangeable. SaveConfig writes everything to the live window and refreshes its button.
 */
#include "window/toolwindows/al_button_tool_window_config_form.h"

#include "editors/edit_action_list_form.h"
#include "gui/qt_text.h"
#include "gui/widgets/skinned_button.h"
#include "window/toolwindows/text_look_editor.h"
#include "window/toolwindows/tool_window_dialog_pages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kestrova {

TALButtonToolWindowConfigForm::TALButtonToolWindowConfigForm(QWidget* owner,
                                                             const TInstanceRef& instance,
                                                             TBaseToolWindowForm* toolWindow)
    : TBaseToolWindowConfigForm(owner, instance, toolWindow) {
    QVBoxLayout* layout = InsertToolWindowPage(*pcMain, 0, _("Button"));
    QWidget* page = layout->parentWidget();
    auto* style = new QHBoxLayout;
    rbButton = new QRadioButton(ToQString(_("Button")), page);
    rbToggle = new QRadioButton(ToQString(_("Toggle")), page);
    cbDefaultActive = new QCheckBox(ToQString(_("Active by default")), page);
    style->addWidget(rbButton);
    style->addWidget(rbToggle);
    style->addWidget(cbDefaultActive);
    layout->addLayout(style);
    auto* caption = new QFormLayout;
    edDefaultCaption = new QLineEdit(page);
    edDefaultCaption->setObjectName("edDefaultCaption");
    caption->addRow(ToQString(_("Caption:")), edDefaultCaption);
    layout->addLayout(caption);
    pcStates = new QTabWidget(page);
    // Tabs are added in enum order because SelectedState casts the tab index straight back to a
    // TButtonState.
    for (int state = 0; state < kButtonStateCount; ++state) {
        auto* tab = new QWidget(pcStates);
        pcStates->addTab(tab, ToQString(ButtonStateCaption(static_cast<TButtonState>(state))));
        auto* rows = new QFormLayout(tab);
        // A reference to the array slot, so the assignment below stores the new edit in
        // edStateCaptions.
        QLineEdit*& edit = edStateCaptions[static_cast<size_t>(state)];
        edit = new QLineEdit(tab);
        rows->addRow(ToQString(_("Caption:")), edit);
        auto* buttons = new QHBoxLayout;
        auto* color = new QPushButton(ToQString(_("Background color...")), tab);
        auto* border = new QPushButton(ToQString(_("Border color...")), tab);
        auto* font = new QPushButton(ToQString(_("Font...")), tab);
        buttons->addWidget(color);
        buttons->addWidget(border);
        buttons->addWidget(font);
        rows->addRow(buttons);
        // The handlers capture no state: a button can be clicked only on the visible tab, so
        // SelectedState names the right look.
        connect(color, &QPushButton::clicked, this, [this] { ChooseStateColor(false); });
        connect(border, &QPushButton::clicked, this, [this] { ChooseStateColor(true); });
        connect(font, &QPushButton::clicked, this, [this] { ChooseStateFont(); });
        // ShowPreview uses btnPreview, which is created after this loop, so no caption text may be
        // set before then.
        connect(edit, &QLineEdit::textChanged, this, [this] { ShowPreview(); });
    }
    layout->addWidget(pcStates);
    btnPreview = new TSkinnedButton(page);
    btnPreview->setObjectName("btnPreview");
    btnPreview->SetSkin(&m_skin);
    layout->addWidget(btnPreview);
    m_activateEditor = InsertActionListPage(*pcMain, 1, _("Activate actions"), instance);
    m_deactivateEditor = InsertActionListPage(*pcMain, 2, _("Deactivate actions"), instance);
    connect(rbToggle, &QRadioButton::toggled, cbDefaultActive, &QCheckBox::setEnabled);
    // Connected after the tabs exist and btnPreview is created, because adding the first tab
    // already changes the current index.
    connect(pcStates, &QTabWidget::currentChanged, this, [this] { ShowPreview(); });
    connect(edDefaultCaption, &QLineEdit::textChanged, this, [this] { ShowPreview(); });
}

// An empty tab widget reports index -1; the clamp turns that into state 0 instead of an invalid
// array index.
TButtonState TALButtonToolWindowConfigForm::SelectedState() const {
    return static_cast<TButtonState>(std::max(0, pcStates->currentIndex()));
}

// Enabled and Active are set first, then the skin is applied, and the colours and font of the
// selected look come last so that they win. This lets a hover look be shown without the mouse
// being over the button.
void TALButtonToolWindowConfigForm::ShowPreview() {
    const TButtonState state = SelectedState();
    btnPreview->setEnabled(state != bsDisabled);
    btnPreview->SetActive(state == bsActive || state == bsActiveHover);
    m_skin.ApplyToButton(*btnPreview, btnPreview->Active(), nullptr, nullptr);
    btnPreview->SetColors(m_skin.GetColor(state), m_skin.GetBorderColor(state));
    btnPreview->SetSkinFont(m_skin.GetFont(state));
    // An empty state caption falls back to the default caption, the same rule as CurrentCaption in
    // the tool window.
    const QString caption = edStateCaptions[state]->text();
    btnPreview->setText(caption.isEmpty() ? edDefaultCaption->text() : caption);
    // Uses the tallest font of the skin, not that of the selected look, so the height stays put
    // when tabs change; a largest font height of 20 gives 34.
    btnPreview->setFixedHeight(m_skin.GetMaxFontHeight() + 14);
    btnPreview->update();
}

// Works on a local colour, so a cancelled dialog leaves the skin copy as it was.
void TALButtonToolWindowConfigForm::ChooseStateColor(bool border) {
    const TButtonState state = SelectedState();
    TColor color = border ? m_skin.GetBorderColor(state) : m_skin.GetColor(state);
    if (!ChooseToolWindowColor(this, color))
        return;
    if (border)
        m_skin.SetBorderColor(state, color);
    else
        m_skin.SetColor(state, color);
    ShowPreview();
}

void TALButtonToolWindowConfigForm::ChooseStateFont() {
    // A reference into m_skin: the dialogs edit the stored record directly, so no setter call
    // follows.
    TFontRecord& font = m_skin.GetFont(SelectedState());
    if (ChooseToolWindowFont(this, font) && ChooseToolWindowColor(this, font.Color))
        ShowPreview();
}

void TALButtonToolWindowConfigForm::LoadConfig() {
    TBaseToolWindowConfigForm::LoadConfig();
    // The cast to a reference throws std::bad_cast if the dialog was opened for another kind of
    // tool window.
    auto& window = dynamic_cast<TALButtonToolWindowForm&>(*ToolWindow());
    (window.Style == absToggle ? rbToggle : rbButton)->setChecked(true);
    cbDefaultActive->setChecked(window.DefaultActive);
    // Set explicitly because toggled fires only on a change: loading the Button style into a new
    // form leaves rbToggle unchecked and sends no signal.
    cbDefaultActive->setEnabled(window.Style == absToggle);
    edDefaultCaption->setText(ToQString(window.DefaultCaption));
    for (int state = 0; state < kButtonStateCount; ++state)
        edStateCaptions[static_cast<size_t>(state)]->setText(
            ToQString(window.StateCaptions[static_cast<size_t>(state)]));
    // The setText calls above may already have run ShowPreview with the previous skin, so the
    // preview is drawn again at the end.
    m_skin.Assign(window.Skin());
    m_activate = window.ActivateActions().Copy();
    m_deactivate = window.DeactivateActions().Copy();
    m_activateEditor->SetActionList(m_activate);
    m_deactivateEditor->SetActionList(m_deactivate);
    ShowPreview();
}

void TALButtonToolWindowConfigForm::SaveConfig() {
    TBaseToolWindowConfigForm::SaveConfig();
    auto& window = dynamic_cast<TALButtonToolWindowForm&>(*ToolWindow());
    window.Style = rbToggle->isChecked() ? absToggle : absButton;
    // The check box keeps its tick when it is disabled, so the style is tested too: ticking it
    // under Toggle and then choosing Button stores false.
    window.DefaultActive = window.Style == absToggle && cbDefaultActive->isChecked();
    window.DefaultCaption = FromQString(edDefaultCaption->text());
    for (int state = 0; state < kButtonStateCount; ++state)
        window.StateCaptions[static_cast<size_t>(state)] =
            FromQString(edStateCaptions[static_cast<size_t>(state)]->text());
    // Assigned in place, since the window's button holds a pointer to this same skin object.
    window.Skin().Assign(m_skin);
    window.ActivateActions().Assign(m_activate);
    window.DeactivateActions().Assign(m_deactivate);
    window.UpdateButton();
}

} // namespace kestrova
