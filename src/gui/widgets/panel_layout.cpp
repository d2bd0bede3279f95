/*
 * Turns layout elements into widgets positioned by a TAlignLayout. BuildPanelLayout walks the
 * elements in document order, looks up or creates a widget for each and hands it to PlaceControl,
 * which merges the attributes into the settings the layout already holds for it. Containers
 * recurse with the same control list, so a named control can end up at any depth. Elements of
 * another kind, and objects whose name is not found, are skipped.
 */
#include "gui/widgets/panel_layout.h"

#include "core/text_compare.h"
#include "gui/widgets/align_layout.h"

#include <QLabel>
#include <QWidget>

#include <charconv>
#include <optional>

namespace kestrova {

namespace {

// The whole text must be a decimal integer: "-5" is accepted, while "12px", "+5", an empty text or
// an overflowing number count as absent.
std::optional<int> IntegerAttribute(const XmlElement& element, const std::string& name) {
    if (!element.HasAttribute(name))
        return std::nullopt;
    const std::string text = element.GetAttribute(name);
    int value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

int IntegerAttribute(const XmlElement& element, const std::string& name, int current) {
    return IntegerAttribute(element, name).value_or(current);
}

// The first match wins when names differ only in case.
QWidget* FindControl(const TLayoutControls& controls, const std::string& name) {
    for (const auto& [controlName, control] : controls)
        if (SameText(controlName, name))
            return control;
    return nullptr;
}

// Unlike control names, these words are case-sensitive; other text gives None.
TAlign AlignOf(const std::string& text) {
    if (text == "Top")
        return TAlign::Top;
    if (text == "Bottom")
        return TAlign::Bottom;
    if (text == "Left")
        return TAlign::Left;
    if (text == "Right")
        return TAlign::Right;
    if (text == "Client" || text == "Fill")
        return TAlign::Client;
    return TAlign::None;
}

TAlignLayout& AlignLayoutOf(QWidget* panel) {
    if (auto* layout = dynamic_cast<TAlignLayout*>(panel->layout()))
        return *layout;
    // A widget accepts a new layout only when it has none, so a layout of another type is deleted
    // first.
    delete panel->layout();
    return *new TAlignLayout(panel);
}

void PlaceControl(TAlignLayout& layout, QWidget* control, const XmlElement& element) {
    TAlignSettings settings = layout.Settings(control);
    // Null bounds are replaced by the widget's present geometry, which then supplies whatever the
    // element leaves out.
    if (settings.bounds.isNull())
        settings.bounds = control->geometry();
    QRect& bounds = settings.bounds;
    // Moving keeps the size and resizing keeps the top left corner, so each attribute changes just
    // its own value.
    bounds.moveLeft(IntegerAttribute(element, "Left", bounds.left()));
    bounds.moveTop(IntegerAttribute(element, "Top", bounds.top()));
    bounds.setWidth(IntegerAttribute(element, "Width", bounds.width()));
    bounds.setHeight(IntegerAttribute(element, "Height", bounds.height()));
    settings.autoSize = dynamic_cast<QLabel*>(control) && !element.HasAttribute("Width") &&
                        !element.HasAttribute("Height");
    QMargins& margins = settings.margins;
    auto side = [&](const char* key, int current) {
        // The side's own key comes first, then "Margin", then the current value: Margin 4 with
        // MarginLeft 10 gives 10 on the left and 4 elsewhere.
        return IntegerAttribute(element, key, IntegerAttribute(element, "Margin", current));
    };
    margins = QMargins(side("MarginLeft", margins.left()), side("MarginTop", margins.top()),
                       side("MarginRight", margins.right()), side("MarginBottom", margins.bottom()));
    settings.align = AlignOf(element.GetAttribute("Align"));
    // Changing the parent hides a widget, hence the show() at the end.
    control->setParent(layout.parentWidget());
    layout.SetControl(control, settings);
    control->show();
}

} // namespace

void BuildPanelLayout(QWidget* panel, const TLayoutControls& controls,
                      const std::vector<XmlElement>& nodes, std::vector<QWidget*>* panels) {
    TAlignLayout& layout = AlignLayoutOf(panel);
    for (const XmlElement& element : nodes) {
        const std::string kind = element.NodeName();
        QWidget* control = nullptr;
        if (kind == "Container") {
            control = new QWidget(panel);
            if (panels)
                panels->push_back(control);
            // Fills the container before it is placed itself. As it was appended to panels above,
            // outer panels precede the ones nested in them.
            BuildPanelLayout(control, controls, element.ChildElements(), panels);
        } else if (kind == "Object") {
            control = FindControl(controls, element.GetAttribute("Name"));
        }
        if (control)
            PlaceControl(layout, control, element);
    }
    layout.activate();
}

} // namespace kestrova
