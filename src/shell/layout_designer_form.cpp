/*
 * Lets an operator move and size the parts of a window while the handles, the number fields and
 * the stored layout follow. The geometry of the part's widget is the one true state: drags, typed
 * values, Discard and Import write it, while the fields, Save and Export read it. A handle passes
 * its mouse events to its TControlPosition, which changes the part and calls back into the
 * designer form to select the row, mark the layout modified and refresh the fields. m_positions
 * and the rows of lbObjects share one index, so an entry has to stand at the same place in both.
 */
#include "shell/layout_designer_form.h"

#include "core/auto_save_mem_ini_file.h"
#include "core/contracts/configuration.h"
#include "core/exceptions.h"
#include "core/format.h"
#include "core/translate.h"
#include "gui/message_dialog.h"
#include "gui/qt_text.h"
#include "shell/layout_main_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>

namespace kestrova {

// A small square beside a placed part that the operator drags.
class TLayoutHandle final : public QWidget {
public:
    TLayoutHandle(TControlPosition& owner, int index, QWidget* parent)
        : QWidget(parent), m_owner(owner), m_index(index) {
        setObjectName(QStringLiteral("Handle%1").arg(index));
        // Without this the background colour set by SetHandlesColor would not be painted.
        setAutoFillBackground(true);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            m_owner.HandleMouseDown(m_index, event->globalPosition().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // Screen coordinates, because the handle itself moves during the drag and positions
        // relative to it would shift along.
        m_owner.HandleMouseMove(m_index, event->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            m_owner.HandleMouseUp(m_index);
    }

private:
    // The position deletes its handles in its own destructor, so the reference outlasts the
    // handle.
    TControlPosition& m_owner;
    int m_index;
};

namespace {

constexpr const char* kLayoutDesignerSection = "LayoutDesigner";
constexpr const char* kLayoutDesignerResizingKey = "MouseResizing";
// The order is shared with LayoutBoundsOf, LayoutSetBounds and the arrays of fields: index 2 is
// the width in each of them.
const char* const kLayoutKeys[4] = {"Left", "Top", "Width", "Height"};

// Indexed by handle number. Opposite handles share a cursor, as 0 and 4 do on one diagonal and 2
// and 6 on the other.
const Qt::CursorShape kLayoutHandleCursors[TControlPosition::kHandleCount] = {
    Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
    Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor, Qt::SizeHorCursor,
    Qt::SizeAllCursor};

// A field whose up-down step gives the value to the part at once and whose Enter takes the
// typed text.
class TLayoutSpinBox final : public QSpinBox {
public:
    using QSpinBox::QSpinBox;
    std::function<void()> OnStep;
    std::function<void()> OnEnter;

    // Steps by button, arrow key or wheel come through here, but setValue() does not. That lets
    // RefreshFields fill the fields without moving the part.
    void stepBy(int steps) override {
        QSpinBox::stepBy(steps);
        if (OnStep)
            OnStep();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (OnEnter)
                OnEnter();
            // Enter ends here: the base class does not see it, and the accepted event does not
            // travel on to the parent window.
            event->accept();
            return;
        }
        QSpinBox::keyPressEvent(event);
    }
};

// The four values of a part: left, top, width, height.
std::array<int, 4> LayoutBoundsOf(const QWidget& control) {
    return {control.x(), control.y(), control.width(), control.height()};
}

void LayoutSetBounds(QWidget& control, const std::array<int, 4>& values) {
    // A drag past the opposite edge gives a negative size, which becomes 0. Qt also holds the size
    // within the widget's minimum and maximum, so the part may end up with other bounds than those
    // asked for; read them back from the widget.
    control.setGeometry(values[0], values[1], std::max(0, values[2]), std::max(0, values[3]));
}

// The whole text has to be one integer that fits an int, with spaces around it and a plus sign in
// front allowed: " +12 " gives 12, while "12px" and an empty text fail. On failure value keeps
// what it held, and ImportLayout relies on that.
bool LayoutParseInteger(const std::string& text, int& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    while (first < last && *first == ' ')
        ++first;
    while (last > first && last[-1] == ' ')
        --last;
    // from_chars takes a minus sign but no plus sign, so the plus is skipped by hand.
    if (first < last && *first == '+')
        ++first;
    int parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    if (error != std::errc() || end != last || first == last)
        return false;
    value = parsed;
    return true;
}

} // namespace

// --- TControlPosition ----------------------------------------------------------------------------

TControlPosition::TControlPosition(const std::string& name, QWidget& control, QWidget& handleParent)
    : m_name(name), m_control(&control) {
    for (int i = 0; i < kHandleCount; ++i) {
        auto* handle = new TLayoutHandle(*this, i, &handleParent);
        const int size = i == 8 ? kMoveHandleSize : kHandleSize;
        handle->setFixedSize(size, size);
        handle->setCursor(kLayoutHandleCursors[i]);
        m_handles[i] = handle;
    }
    SetHandlesColor(Qt::black);
    // From here on the handles also follow when other code moves or resizes the part.
    control.installEventFilter(this);
    PlaceHandles();
    // Children added to a window that is already visible stay hidden until they are shown. Raising
    // puts them in front of the parts that are there already.
    for (TLayoutHandle* handle : m_handles) {
        handle->show();
        handle->raise();
    }
}

TControlPosition::~TControlPosition() {
    // The part may have been deleted first; the guarded pointer is null then and there is no
    // filter to remove.
    if (m_control)
        m_control->removeEventFilter(this);
    for (TLayoutHandle*& handle : m_handles)
        delete std::exchange(handle, nullptr);
}

QWidget* TControlPosition::Handle(int index) const { return m_handles.at(index); }

void TControlPosition::PlaceHandles() {
    if (!m_control)
        return;
    const int left = m_control->x();
    const int top = m_control->y();
    const int width = m_control->width();
    const int height = m_control->height();
    // The offset of 2 centres a 5-pixel handle on its line. A part with left 100 and width 51 gets
    // the columns 98, 123 and 149, whose handles are centred on 100, 125 and 151.
    const int xs[3] = {left - 2, left + width / 2 - 2, left + width - 2};
    const int ys[3] = {top - 2, top + height / 2 - 2, top + height - 2};
    // Handles 0 to 7 go round the part clockwise from the top left.
    const int column[8] = {0, 1, 2, 2, 2, 1, 0, 0};
    // Read together with the column table: handle 3 has column 2 and row 1, so it sits on the
    // right edge at half height.
    const int row[8] = {0, 0, 0, 1, 2, 2, 2, 1};
    QWidget* controlParent = m_control->parentWidget();
    for (int i = 0; i < kHandleCount; ++i) {
        // The move handle is 8 pixels wide, so an offset of 4 centres it on the part.
        QPoint position = i == 8 ? QPoint(left + width / 2 - 4, top + height / 2 - 4)
                                 : QPoint(xs[column[i]], ys[row[i]]);
        QWidget* handleParent = m_handles[i]->parentWidget();
        // The position so far is in the coordinates of the part's parent. Handles that live in
        // another widget need it translated, by way of the screen.
        if (controlParent && handleParent && controlParent != handleParent)
            position = handleParent->mapFromGlobal(controlParent->mapToGlobal(position));
        m_handles[i]->move(position);
    }
}

void TControlPosition::SetHandlesColor(const QColor& color) {
    for (TLayoutHandle* handle : m_handles) {
        QPalette palette = handle->palette();
        palette.setColor(QPalette::Window, color);
        handle->setPalette(palette);
    }
}

void TControlPosition::SetHandlesVisible(bool visible) {
    for (TLayoutHandle* handle : m_handles)
        handle->setVisible(visible);
}

void TControlPosition::RaiseHandles() {
    for (TLayoutHandle* handle : m_handles)
        handle->raise();
}

void TControlPosition::HandleMouseDown(int handle, const QPoint& globalPosition) {
    m_dragging = true;
    // The starting point for the first shift of the move handle; the other handles do not need it.
    m_lastCursor = globalPosition;
    // The handle is only a few pixels wide, so a quick drag leaves it at once; the grab keeps the
    // mouse events coming here.
    m_handles[handle]->grabMouse();
    if (OnSelect)
        OnSelect(*this);
}

void TControlPosition::HandleMouseMove(int handle, const QPoint& globalPosition) {
    // Moves without a pressed handle are ignored, as are those after the part has been deleted in
    // the middle of a drag.
    if (!m_dragging || !m_control)
        return;
    QWidget* parent = m_control->parentWidget();
    const QPoint cursor = parent ? parent->mapFromGlobal(globalPosition) : globalPosition;
    int left = m_control->x();
    int top = m_control->y();
    int right = left + m_control->width();
    int bottom = top + m_control->height();
    // The edge handles set their edges to the cursor and leave the others alone. With a part from
    // 100 to 150, handle 7 dragged to x = 120 gives left 120 and width 30; dragged to 170 it gives
    // width -20, which LayoutSetBounds makes 0.
    switch (handle) {
    case 0: left = cursor.x(); top = cursor.y(); break;
    case 1: top = cursor.y(); break;
    case 2: top = cursor.y(); right = cursor.x(); break;
    case 3: right = cursor.x(); break;
    case 4: right = cursor.x(); bottom = cursor.y(); break;
    case 5: bottom = cursor.y(); break;
    case 6: left = cursor.x(); bottom = cursor.y(); break;
    case 7: left = cursor.x(); break;
    default: {
        // The move handle adds the way since the last event to both edges of each direction, so
        // the size stays the same.
        const QPoint shift = globalPosition - m_lastCursor;
        left += shift.x();
        right += shift.x();
        top += shift.y();
        bottom += shift.y();
    }
    }
    LayoutSetBounds(*m_control, {left, top, right - left, bottom - top});
    // Each step measures from the one before. If this stayed at the starting point, the whole way
    // would be added again with every event.
    m_lastCursor = globalPosition;
    PlaceHandles();
    if (OnChange)
        OnChange(*this);
}

void TControlPosition::HandleMouseUp(int handle) {
    m_handles[handle]->releaseMouse();
    m_dragging = false;
}

bool TControlPosition::eventFilter(QObject* watched, QEvent* event) {
    // The result is false in either case, so the part still handles the event itself.
    if (watched == m_control && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        PlaceHandles();
    return false;
}

// --- TLayoutDesignerForm -------------------------------------------------------------------------

TLayoutDesignerForm::TLayoutDesignerForm(TLayoutMainForm* owner, const TInstanceRef& instance,
                                         TLayoutMainForm& mainForm)
    : QWidget(owner, Qt::Tool), m_instance(instance), m_mainForm(mainForm) {
    setObjectName(QStringLiteral("LayoutDesignerForm"));
    setWindowTitle(ToQString(_("Layout Designer")));
    auto* layout = new QVBoxLayout(this);
    lbObjects = new QListWidget(this);
    lbObjects->setObjectName(QStringLiteral("lbObjects"));
    layout->addWidget(lbObjects, 1);

    auto* fields = new QGridLayout();
    auto makeField = [&](const char* name, const std::string& caption, int row, int minimum) {
        auto* field = new TLayoutSpinBox(this);
        field->setObjectName(QString::fromLatin1(name));
        field->setRange(minimum, kMaximumCoordinate);
        field->setKeyboardTracking(false);
        // The field is captured by value, because the local pointer is gone when the step happens.
        field->OnStep = [this, field] { Guarded([this, field] { UpDownClick(*field); }); };
        field->OnEnter = [this, field] { Guarded([this, field] { EditKeyPress(*field); }); };
        auto* label = new QLabel(ToQString(caption), this);
        label->setBuddy(field);
        fields->addWidget(label, row, 0);
        fields->addWidget(field, row, 1);
        return field;
    };
    edLeft = makeField("edLeft", _("Left:"), 0, kMinimumCoordinate);
    edTop = makeField("edTop", _("Top:"), 1, kMinimumCoordinate);
    edWidth = makeField("edWidth", _("Width:"), 2, 0);
    edHeight = makeField("edHeight", _("Height:"), 3, 0);
    layout->addLayout(fields);

    cbResizing = new QCheckBox(ToQString(_("Resize with the mouse")), this);
    cbResizing->setObjectName(QStringLiteral("cbResizing"));
    layout->addWidget(cbResizing);

    auto makeButton = [&](const char* name, const std::string& caption, void (TLayoutDesignerForm::*handler)()) {
        auto* button = new QPushButton(ToQString(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        layout->addWidget(button);
        return button;
    };
    btnSave = makeButton("btnSave", _("Save"), &TLayoutDesignerForm::btnSaveClick);
    btnDiscard = makeButton("btnDiscard", _("Discard"), &TLayoutDesignerForm::btnDiscardClick);
    btnExport = makeButton("btnExport", _("Export..."), &TLayoutDesignerForm::btnExportClick);
    btnImport = makeButton("btnImport", _("Import..."), &TLayoutDesignerForm::btnImportClick);
    btnAutoLayout = makeButton("btnAutoLayout", _("Automatic layout"), &TLayoutDesignerForm::btnAutoLayoutClick);

    // FormCreate: the handles' switch as it was left.
    cbResizing->setChecked(m_instance->GetConfig()->ReadOnOff(ccPreferences, kLayoutDesignerSection,
                                                                kLayoutDesignerResizingKey, true));
    // Connected after the stored switch has been restored, so restoring it does not run the
    // handler.
    connect(cbResizing, &QCheckBox::toggled, this, [this] { cbResizingClick(); });
    // Runs for a click in the list and also when Select changes the row, so the colours and fields
    // follow both ways of selecting.
    connect(lbObjects, &QListWidget::currentRowChanged, this, [this] { lbObjectsClick(); });
    resize(220, 480);
}

TLayoutDesignerForm::~TLayoutDesignerForm() {
    try {
        m_instance->GetConfig()->WriteOnOff(ccPreferences, kLayoutDesignerSection,
                                            kLayoutDesignerResizingKey, cbResizing->isChecked());
    } catch (const std::exception&) {
        // A destructor must not raise; the switch keeps its former value.
    }
    m_positions.clear();
}

// Exceptions must not pass through Qt's event loop, so the handlers run their work in here. The
// caller is not told of a failure; QuerySaveLayout keeps a flag of its own for that.
void TLayoutDesignerForm::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        MessageDlgEx(e.what(), mtError, _("Error"), {_("OK")}, 0, 0);
    }
}

void TLayoutDesignerForm::AddControl(const std::string& name, QWidget& control) {
    // The handles go into the client area when there is one, otherwise into the main window
    // itself.
    QWidget* handleParent = m_mainForm.ClientArea() ? m_mainForm.ClientArea() : &m_mainForm;
    auto position = std::make_unique<TControlPosition>(name, control, *handleParent);
    position->OnChange = [this](TControlPosition&) {
        m_modified = true;
        RefreshFields();
    };
    position->OnSelect = [this](TControlPosition& sender) {
        // The index is looked up at each press, because a part added later can move this one
        // further down the list.
        for (size_t i = 0; i < m_positions.size(); ++i)
            if (m_positions[i].get() == &sender)
                Select(static_cast<int>(i));
        // Needed when the part was selected already: the row does not change then, and the list
        // sends no signal that would refresh the fields.
        RefreshFields();
    };
    // A part added while the switch is off starts with hidden handles, like those before it.
    position->SetHandlesVisible(cbResizing->isChecked());
    // Before the first entry whose name is not less: sorted by bytes, ties in front.
    const auto at = std::find_if(m_positions.begin(), m_positions.end(),
                                 [&](const auto& entry) { return !(entry->Name() < name); });
    // Worked out before the insertion, which makes the iterator invalid. With "A" and "C" listed,
    // "B" stops at "C" and gets index 1 in both the vector and the list.
    const int index = static_cast<int>(at - m_positions.begin());
    m_positions.insert(at, std::move(position));
    lbObjects->insertItem(index, ToQString(name));
}

TControlPosition* TLayoutDesignerForm::Find(const std::string& name) const {
    // Among entries with equal names this finds the one added last, because AddControl puts ties
    // in front.
    for (const auto& entry : m_positions)
        if (entry->Name() == name)
            return entry.get();
    return nullptr;
}

// The row of the list is the only record of the selection; it is -1 when nothing is selected.
int TLayoutDesignerForm::SelectedIndex() const { return lbObjects->currentRow(); }

void TLayoutDesignerForm::Select(int index) { lbObjects->setCurrentRow(index); }

void TLayoutDesignerForm::RaiseHandles() {
    for (const auto& entry : m_positions)
        entry->RaiseHandles();
}

void TLayoutDesignerForm::lbObjectsClick() {
    const int selected = SelectedIndex();
    // Recolours every part, so the one selected before turns black again; without a selection all
    // are black.
    for (int i = 0; i < Count(); ++i)
        m_positions[i]->SetHandlesColor(i == selected ? QColor(Qt::red) : QColor(Qt::black));
    RefreshFields();
}

void TLayoutDesignerForm::RefreshFields() {
    const int selected = SelectedIndex();
    // With no selection, or when the part has been deleted, the fields keep their last values.
    if (selected < 0 || selected >= Count() || !m_positions[selected]->Control())
        return;
    const std::array<int, 4> bounds = LayoutBoundsOf(*m_positions[selected]->Control());
    QSpinBox* fields[4] = {edLeft, edTop, edWidth, edHeight};
    for (int i = 0; i < 4; ++i)
        fields[i]->setValue(bounds[i]);
}

void TLayoutDesignerForm::EditKeyPress(QSpinBox& field) {
    int value = 0;
    // Text that is not an integer stays in the field as typed, and the part does not move.
    if (!LayoutParseInteger(FromQString(field.text()), value))
        return;
    // Brings the field's value up to date, since UpDownClick reads the value and not the text.
    field.setValue(value);
    UpDownClick(field);
}

void TLayoutDesignerForm::UpDownClick(QSpinBox& field) {
    const int selected = SelectedIndex();
    if (selected < 0 || selected >= Count())
        return;
    TControlPosition& position = *m_positions[selected];
    QWidget* control = position.Control();
    if (!control)
        return;
    const std::array<int, 4> before = LayoutBoundsOf(*control);
    std::array<int, 4> bounds = before;
    QSpinBox* fields[4] = {edLeft, edTop, edWidth, edHeight};
    // Only the field that was used counts; the other three values come from the part, so
    // unfinished input elsewhere is not applied. A part at 10, 20, 100, 50 whose top field steps
    // to 21 becomes 10, 21, 100, 50.
    for (int i = 0; i < 4; ++i)
        if (fields[i] == &field)
            bounds[i] = field.value();
    // An unchanged value must not mark the layout as modified, or closing would ask about saving
    // for no reason.
    if (bounds == before)
        return;
    LayoutSetBounds(*control, bounds);
    position.PlaceHandles();
    m_modified = true;
}

void TLayoutDesignerForm::cbResizingClick() {
    for (const auto& entry : m_positions)
        entry->SetHandlesVisible(cbResizing->isChecked());
}

void TLayoutDesignerForm::SaveLayout() {
    IConfiguration& config = *m_instance->GetConfig();
    for (const auto& entry : m_positions) {
        // A deleted part has no bounds to store; what the configuration holds for it is left
        // alone.
        if (!entry->Control())
            continue;
        const std::array<int, 4> bounds = LayoutBoundsOf(*entry->Control());
        for (int i = 0; i < 4; ++i)
            config.WriteInteger(ccLayout, entry->Name(), kLayoutKeys[i], bounds[i]);
    }
    config.Flush();
    // Reached only when writing and flushing have succeeded. After an error the layout still
    // counts as modified, and closing asks again.
    m_modified = false;
}

void TLayoutDesignerForm::btnSaveClick() {
    Guarded([this] {
        if (MessageDlgEx(_("Do you want to save the layout into layout.ini?"), mtConfirmation,
                         _("Confirmation"), {_("OK"), _("Cancel")}, 0, 1) == 0)
            SaveLayout();
    });
}

// The answer is the index of the button: Cancel (2) keeps the window open, No (1) lets it close
// without saving, and Yes (0) lets it close only if the save succeeds.
bool TLayoutDesignerForm::QuerySaveLayout() {
    if (!m_modified)
        return true;
    const int answer = MessageDlgEx(_("Do you want to save the layout into layout.ini?"), mtConfirmation,
                                    _("Confirmation"), {_("Yes"), _("No"), _("Cancel")}, 0, 2);
    if (answer == 2)
        return false;
    if (answer == 1)
        return true;
    // A layout that cannot be written keeps the window open, so that nothing is lost unasked.
    bool saved = false;
    // Guarded shows an error and returns normally, so the flag set after SaveLayout is what tells
    // success from failure.
    Guarded([&] {
        SaveLayout();
        saved = true;
    });
    return saved;
}

void TLayoutDesignerForm::btnDiscardClick() {
    Guarded([this] {
        if (MessageDlgEx(_("Do you want discard the layout and load the current layout.ini file?"),
                         mtConfirmation, _("Confirmation"), {_("Yes"), _("No")}, 1, 1) != 0)
            return;
        IConfiguration& config = *m_instance->GetConfig();
        for (const auto& entry : m_positions) {
            if (!entry->Control())
                continue;
            std::array<int, 4> bounds = LayoutBoundsOf(*entry->Control());
            // The current value serves as the fallback, so a key that is not stored leaves that
            // side alone. With only Left = 10 stored, a part at left 40 and width 300 goes to left
            // 10 and keeps its width.
            for (int i = 0; i < 4; ++i)
                bounds[i] = config.ReadInteger(ccLayout, entry->Name(), kLayoutKeys[i], bounds[i]);
            LayoutSetBounds(*entry->Control(), bounds);
            entry->PlaceHandles();
        }
        // The parts now match the stored layout, so closing has nothing to ask.
        m_modified = false;
        RefreshFields();
    });
}

// Returns an empty name when the dialog is cancelled; the export and import handlers then do
// nothing.
std::string TLayoutDesignerForm::AskFile(bool save) {
    QFileDialog dialog(this, ToQString(save ? _("Export Layout") : _("Import Layout")));
    dialog.setObjectName(save ? QStringLiteral("sdExport") : QStringLiteral("odImport"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilters({ToQString(_("Layout files (*.ini)")), ToQString(_("All files (*)"))});
    // Added to a name typed without an extension: "stage" becomes "stage.ini".
    dialog.setDefaultSuffix(QStringLiteral("ini"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return FromQString(dialog.selectedFiles().first());
}

// Leaves m_modified as it is, because an export does not save the layout into the configuration;
// closing still asks about unsaved changes.
void TLayoutDesignerForm::ExportLayout(const std::string& fileName) {
    TAutoSaveMemIniFile ini(fileName);
    try {
        for (const auto& entry : m_positions) {
            if (!entry->Control())
                continue;
            const std::array<int, 4> bounds = LayoutBoundsOf(*entry->Control());
            for (int i = 0; i < 4; ++i)
                ini.WriteValue(entry->Name(), kLayoutKeys[i], std::to_string(bounds[i]));
        }
        // Written here and not left to the destructor, so that an error reaches the caller and is
        // shown.
        ini.Flush();
    } catch (...) {
        // Not written again when the file object goes.
        ini.DiscardChanges();
        throw;
    }
}

void TLayoutDesignerForm::ImportLayout(const std::string& fileName) {
    // Checked first, so a missing file is reported as an error and not taken for a layout without
    // values.
    if (!QFileInfo(ToQString(fileName)).isFile())
        throw Exception(Format(_("Cannot open file \"%s\"."), fileName));
    TAutoSaveMemIniFile ini(fileName);
    ini.DiscardChanges();
    // Every value is read before any part moves, so a fault leaves the layout as it was.
    std::vector<std::array<int, 4>> bounds;
    for (const auto& entry : m_positions) {
        // A deleted part gets four zeros to hold its place, so that bounds[i] still belongs to
        // m_positions[i]; the second loop skips it.
        std::array<int, 4> values = entry->Control() ? LayoutBoundsOf(*entry->Control()) : std::array<int, 4>{};
        for (int i = 0; i < 4; ++i) {
            std::string text;
            // A missing key or a value that is not an integer keeps the part's current value. For
            // a part at 10, 20, 100, 50, a section with Left=30 and Width=abc gives 30, 20, 100,
            // 50.
            if (ini.ReadValue(entry->Name(), kLayoutKeys[i], text))
                LayoutParseInteger(text, values[i]);
        }
        bounds.push_back(values);
    }
    for (size_t i = 0; i < m_positions.size(); ++i) {
        if (!m_positions[i]->Control())
            continue;
        LayoutSetBounds(*m_positions[i]->Control(), bounds[i]);
        m_positions[i]->PlaceHandles();
    }
    // The imported layout is only on the screen so far; it reaches the configuration with the next
    // save.
    m_modified = true;
    RefreshFields();
}

void TLayoutDesignerForm::btnExportClick() {
    Guarded([this] {
        const std::string file = AskFile(true);
        if (!file.empty())
            ExportLayout(file);
    });
}

void TLayoutDesignerForm::btnImportClick() {
    Guarded([this] {
        const std::string file = AskFile(false);
        if (!file.empty())
            ImportLayout(file);
    });
}

void TLayoutDesignerForm::btnAutoLayoutClick() {
    Guarded([this] {
        if (MessageDlgEx(_("Do you want discard the current layout and switch to automatic layout? This "
                           "will delete your layout.ini file."),
                         mtConfirmation, _("Confirmation"), {_("Yes"), _("No")}, 1, 1) != 0)
            return;
        // Only the stored layout goes; the parts stay where they are until the program starts
        // again.
        m_instance->GetConfig()->EraseCategory(ccLayout);
        // Otherwise closing would offer to save, and a Yes would store the layout that was just
        // deleted.
        m_modified = false;
        MessageDlgEx(_("Layout file has been deleted. Restart Kestrova to enable automatic layout."),
                     mtInformation, _("Information"), {_("OK")}, 0, 0);
    });
}

void TLayoutDesignerForm::closeEvent(QCloseEvent* event) {
    // The designer lives as long as the layout main window; only that one closes.
    event->ignore();
}

} // namespace kestrova
