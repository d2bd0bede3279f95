/*
 * Gives tool windows their common parts: a coloured border, remote commands, and loading and
 * saving of shared settings. The border is the strip that the layout margins leave free around
 * pnlMain; paintEvent fills the whole window and the panel covers the middle. FormCreate
 * subscribes the message queue to the remote controller, HandleMessage picks out the lines
 * addressed to this window, and the destructor ends the subscription. ToolWindowOptions decides
 * whether AutoHide and RemoteID take part.
 */
#include "gui/toolwindows/base_tool_window_form.h"

#include "core/contracts/remote_controller.h"
#include "core/message_queue.h"
#include "gui/qt_colors.h"
#include "gui/qt_text.h"
#include "gui/toolwindows/base_tool_window_config_form.h"

#include <QPainter>
#include <QVBoxLayout>

namespace kestrova {
namespace {

const TToolWindowClass& BaseWindowClass() { return ToolWindowClassOf<TBaseToolWindowForm>(); }

} // namespace

TBaseToolWindowForm::TBaseToolWindowForm(QWidget* owner, const TInstanceRef& instance)
    : TBaseInstanceForm(owner, instance), m_windowClass(&BaseWindowClass()) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlMain = new QWidget(this);
    pnlMain->setObjectName("pnlMain");
    // The panel paints its own background; otherwise the border colour would show through it.
    pnlMain->setAutoFillBackground(true);
    layout->addWidget(pnlMain);
    // Starts as the window's own background colour, so a border does not stand out until a colour
    // is set.
    m_borderColor = QColorToColor(palette().color(QPalette::Window));
}

TBaseToolWindowForm::~TBaseToolWindowForm() {
    // Both can be null here: an instance may have no remote controller, and the queue may not
    // exist.
    if (m_remoteController && MessageQueue())
        MessageQueue()->StopObserving(m_remoteController.get());
}

void TBaseToolWindowForm::FormCreate() {
    // One queue serves the window: the instance form's, which also hears the remote controller.
    TBaseInstanceForm::FormCreate();
    RemoteID.clear();
    WindowShown = false;
    m_align = twaTop;
    m_remoteController = Instance()->GetRemoteController();
    if (m_remoteController)
        MessageQueue()->Observe(m_remoteController.get());
}

void TBaseToolWindowForm::HandleMessage(const TMessageRef& message) {
    TBaseInstanceForm::HandleMessage(message);
    // The data count is checked before item 0 is read below.
    if (!(ToolWindowOptions() & kToolWindowRemoteID) || RemoteID.empty() ||
        message->GetMessageType() != "EXECUTE" || message->GetDataCount() < 1)
        return;
    // Both sides in upper case: an ID typed in lower case still matches.
    const QString line = ToQString(message->GetData(0).AsString());
    // The trailing blank ends the ID, so "BOX" does not react to a line for "BOX2".
    const QString prefix = ToQString(RemoteID).toUpper() + ' ';
    if (line.left(prefix.size()).toUpper() != prefix)
        return;
    // Cut from the original line, so the command keeps its case: with ID "box", the line "Box
    // Show Log" runs "Show Log".
    ExecuteCommand(FromQString(line.mid(prefix.size()).trimmed()));
}

void TBaseToolWindowForm::SetBorderWidth(int32_t value) {
    m_borderWidth = value;
    // The margins make room for the border, and update() repaints it even when the layout stays
    // the same.
    layout()->setContentsMargins(value, value, value, value);
    update();
}

void TBaseToolWindowForm::SetBorderColor(TColor value) {
    m_borderColor = value;
    update();
}

std::string TBaseToolWindowForm::GetCaption() { return m_windowClass->Description(); }

TBaseToolWindowConfigForm* TBaseToolWindowForm::CreateConfigForm(QWidget* owner) {
    // The dialog gets this window itself, so its SaveConfig changes the open window directly.
    return RunFormCreate(new TBaseToolWindowConfigForm(owner, Instance(), this));
}

void TBaseToolWindowForm::LoadConfig(const std::string& category, const std::string& section) {
    TRef<IConfiguration> config = Instance()->GetConfig();
    const std::string align = config->ReadString(category, section, "Align", "");
    // Text other than these two leaves the alignment as it is.
    if (align == "Bottom")
        m_align = twaBottom;
    else if (align == "Top")
        m_align = twaTop;
    // Current values serve as defaults, so missing entries change nothing. The setters are used so
    // that margins and painting follow.
    SetBorderWidth(config->ReadInteger(category, section, "BorderWidth", m_borderWidth));
    SetBorderColor(config->ReadColor(category, section, "BorderColor", m_borderColor));
    if (ToolWindowOptions() & kToolWindowAutoHide)
        AutoHide = config->ReadOnOff(category, section, "AutoHide", AutoHide);
    if (ToolWindowOptions() & kToolWindowRemoteID)
        RemoteID = config->ReadString(category, section, "RemoteID", RemoteID);
}

// Mirrors LoadConfig: same keys and same option checks, so a setting the window does not support
// is neither written nor read.
void TBaseToolWindowForm::SaveConfig(const std::string& category, const std::string& section) {
    TRef<IConfiguration> config = Instance()->GetConfig();
    config->WriteString(category, section, "Align", m_align == twaBottom ? "Bottom" : "Top");
    config->WriteInteger(category, section, "BorderWidth", m_borderWidth);
    config->WriteColor(category, section, "BorderColor", m_borderColor);
    if (ToolWindowOptions() & kToolWindowAutoHide)
        config->WriteOnOff(category, section, "AutoHide", AutoHide);
    if (ToolWindowOptions() & kToolWindowRemoteID)
        config->WriteString(category, section, "RemoteID", RemoteID);
}

void TBaseToolWindowForm::RequestModule(const TGUID& iid) {
    // Without a handler the request is dropped silently.
    if (OnRequestModule)
        OnRequestModule(this, iid);
}

void TBaseToolWindowForm::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorToQColor(m_borderColor));
}

} // namespace kestrova
