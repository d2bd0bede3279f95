/*
 * Runs a configurable button whose look and caption are derived from its enabled, active and hover
 * state. Clicks, remote commands and LoadConfig change that state or the captions and skin, then
 * end in UpdateButton, which pushes the result to the widget. Hover changes do not pass through
 * there, so a paint event filter keeps the caption in step. Only a click runs the action lists;
 * setting Active by command, by SetActive or on load does not.
 */
#include "window/toolwindows/al_button_tool_window_form.h"

#include "gui/qt_text.h"
#include "gui/widgets/skinned_button.h"
#include "window/toolwindows/al_button_tool_window_config_form.h"
#include "window/toolwindows/tool_window_commands.h"

#include <QEvent>
#include <QVBoxLayout>

#include <cctype>

namespace kestrova {

namespace {

std::string ALButtonUpper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative char values,
    // such as non-ASCII bytes.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

TALButtonToolWindowForm::TALButtonToolWindowForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseToolWindowForm(owner, instance), DefaultCaption(_("Button")), m_activateActions(instance),
      m_deactivateActions(instance) {
    auto* layout = new QVBoxLayout(pnlMain);
    layout->setContentsMargins(0, 0, 0, 0);
    btnButton = new TSkinnedButton(pnlMain);
    btnButton->setObjectName("btnButton");
    btnButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    layout->addWidget(btnButton);
    // The button gets the address of m_skin, so the skin is later changed in place and never
    // replaced by another object.
    btnButton->SetSkin(&m_skin);
    btnButton->installEventFilter(this);
    connect(btnButton, &TSkinnedButton::clicked, this, [this] { btnButtonClick(); });
    UpdateButton();
}

std::string TALButtonToolWindowForm::GetCaption() {
    return Format("%s (%s)", GetClassDescription(), DefaultCaption);
}

// With a largest font height of 20 and a border width of 2 this is 20 + 14 + 4 = 38.
int32_t TALButtonToolWindowForm::GetPreferredHeight() {
    return m_skin.GetMaxFontHeight() + 14 + 2 * BorderWidth();
}

bool TALButtonToolWindowForm::Active() const { return btnButton->Active(); }

void TALButtonToolWindowForm::SetActive(bool value) {
    btnButton->SetActive(value);
    UpdateButton();
}

// Disabled is tested first and wins over the rest: a disabled button that is active and under the
// mouse is still bsDisabled. Otherwise Active chooses the pair and hover the member of it.
TButtonState TALButtonToolWindowForm::CurrentState() const {
    if (!btnButton->isEnabled())
        return bsDisabled;
    const bool hover = btnButton->IsMouseOver();
    if (btnButton->Active())
        return hover ? bsActiveHover : bsActive;
    return hover ? bsInactiveHover : bsInactive;
}

// An empty state caption means "use the default", so a look cannot be given a blank caption while
// DefaultCaption has text.
std::string TALButtonToolWindowForm::CurrentCaption() const {
    const std::string& caption = StateCaptions[CurrentState()];
    return caption.empty() ? DefaultCaption : caption;
}

void TALButtonToolWindowForm::UpdateButton() {
    const QString caption = ToQString(CurrentCaption());
    if (btnButton->text() != caption)
        btnButton->setText(caption);
    m_skin.ApplyToButton(*btnButton, btnButton->Active(), nullptr, nullptr);
    btnButton->update();
}

bool TALButtonToolWindowForm::eventFilter(QObject* watched, QEvent* event) {
    // Hover and enabled state change inside the button; the caption follows at the next paint.
    if (watched == btnButton && event->type() == QEvent::Paint) {
        const QString caption = ToQString(CurrentCaption());
        if (btnButton->text() != caption)
            btnButton->setText(caption);
    }
    // The paint event is not consumed here, so whether it reaches the button is left to the base
    // filter.
    return TBaseToolWindowForm::eventFilter(watched, event);
}

// The lambda's early returns end only the search for a button command. Whatever matched, the text
// is still offered to the skin and the button refreshed afterwards. The fixed words are compared
// exactly and in upper case.
void TALButtonToolWindowForm::ExecuteCommand(const std::string& command) {
    [&] {
        if (command == "ENABLE" || command == "DISABLE") {
            btnButton->setEnabled(command == "ENABLE");
            return;
        }
        // With the plain button style this is skipped and the command falls through to the text
        // rules, whereas DEACTIVATE works in both styles.
        if (command == "ACTIVATE" && Style == absToggle) {
            btnButton->SetActive(true);
            return;
        }
        if (command == "DEACTIVATE") {
            btnButton->SetActive(false);
            return;
        }
        std::string text;
        // "TEXT Go" makes "Go" the default caption; looks with a caption of their own keep showing
        // that.
        if (MatchTextCommand("^TEXT\\s+(.*)", command, text)) {
            DefaultCaption = text;
        } else {
            for (int state = 0; state < kButtonStateCount; ++state) {
                // State names are put in upper case to fit the command words. The leading anchor
                // keeps one state's name from matching at the end of a longer one.
                const std::string name = ALButtonUpper(ButtonStateToStr(static_cast<TButtonState>(state)));
                if (MatchTextCommand("^" + name + "TEXT\\s+(.*)", command, text)) {
                    StateCaptions[static_cast<size_t>(state)] = text;
                    break;
                }
            }
        }
        TFontRecord font = m_skin.GetFont(CurrentState());
        if (ApplyFontCommand(command, font))
            btnButton->SetSkinFont(font);
    }();
    m_skin.LoadFromSkinText(command, "");
    UpdateButton();
}

// A plain button leaves Active untouched. A toggle notes the old value and flips before executing,
// so the actions already meet the new state: a click on an inactive toggle sets Active and then
// runs the activate list.
void TALButtonToolWindowForm::btnButtonClick() {
    if (Style == absButton) {
        m_activateActions.List()->Execute(0, 0);
    } else {
        const bool wasActive = btnButton->Active();
        btnButton->SetActive(!wasActive);
        (wasActive ? m_deactivateActions : m_activateActions).List()->Execute(0, 0);
    }
    UpdateButton();
}

TBaseToolWindowConfigForm* TALButtonToolWindowForm::CreateConfigForm(QWidget* owner) {
    return RunFormCreate(new TALButtonToolWindowConfigForm(owner, Instance(), this));
}

// The present values serve as defaults, so a missing key leaves its member unchanged. The instance
// and its configuration must exist, as neither is checked for null.
void TALButtonToolWindowForm::LoadConfig(const std::string& category, const std::string& section) {
    TBaseToolWindowForm::LoadConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    const std::string style =
        config.ReadString(category, section, "Style", Style == absToggle ? "Toggle" : "Button");
    // Any other stored word matches neither branch and keeps the present style.
    if (style == "Button")
        Style = absButton;
    else if (style == "Toggle")
        Style = absToggle;
    DefaultActive = config.ReadOnOff(category, section, "DefaultActive", DefaultActive);
    DefaultCaption = config.ReadString(category, section, "DefaultCaption", DefaultCaption);
    for (int state = 0; state < kButtonStateCount; ++state) {
        std::string& caption = StateCaptions[static_cast<size_t>(state)];
        caption = config.ReadString(
            category, section, ButtonStateToStr(static_cast<TButtonState>(state)) + "Caption", caption);
    }
    m_skin.LoadConfig(config, category, {section}, "");
    // GetCaption contains DefaultCaption, so the lists are loaded after that has been read.
    m_activateActions.LoadConfig(config, category, section, "ActivateActions", false, GetCaption());
    m_deactivateActions.LoadConfig(config, category, section, "DeactivateActions", false,
                                   GetCaption());
    // Loading discards the running Active value and starts again from DefaultActive.
    btnButton->SetActive(DefaultActive);
    UpdateButton();
}

void TALButtonToolWindowForm::SaveConfig(const std::string& category, const std::string& section) {
    TBaseToolWindowForm::SaveConfig(category, section);
    IConfiguration& config = *Instance()->GetConfig();
    config.WriteString(category, section, "Style", Style == absToggle ? "Toggle" : "Button");
    config.WriteOnOff(category, section, "DefaultActive", DefaultActive);
    config.WriteString(category, section, "DefaultCaption", DefaultCaption);
    // The state names are part of the stored keys, so changing what ButtonStateToStr returns would
    // cut off captions saved earlier.
    for (int state = 0; state < kButtonStateCount; ++state)
        config.WriteString(category, section,
                           ButtonStateToStr(static_cast<TButtonState>(state)) + "Caption",
                           StateCaptions[static_cast<size_t>(state)]);
    m_skin.SaveConfig(config, category, section, "");
    m_activateActions.SaveConfig(config, category, section, "ActivateActions");
    m_deactivateActions.SaveConfig(config, category, section, "DeactivateActions");
}

} // namespace kestrova
