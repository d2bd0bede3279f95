#pragma once
// TLayoutDesignerForm: the tool window of the mode "designer" beside the layout main window. It
// lists every placed part by its layout section (sorted by name in byte order), shows eight
// resize handles and a move handle around each part, lets the operator drag them or type
// coordinates, and saves the layout into the category "layout" ("layout.ini"), exports and imports
// it to and from another INI file, discards unsaved changes, or deletes the layout file for the
// automatic layout. An error of reading or writing a file is shown in a message box and leaves
// the layout as it was. The window cannot be closed by itself. GUI thread only.

#include "core/contracts/instance_data.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QFileDialog;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace kestrova {

class TLayoutMainForm;
class TLayoutHandle;

// One placed part: its section name and nine handles around it, children of the parts' parent
// and in front of them. 0 top-left, 1 top-middle, 2 top-right, 3 middle-right, 4 bottom-right,
// 5 bottom-middle, 6 bottom-left, 7 middle-left, 8 centre (moves the part).
class TControlPosition : public QObject {
public:
    static constexpr int kHandleCount = 9;
    static constexpr int kHandleSize = 5;
    static constexpr int kMoveHandleSize = 8;

    TControlPosition(const std::string& name, QWidget& control, QWidget& handleParent);
    ~TControlPosition() override;

    const std::string& Name() const { return m_name; }
    QWidget* Control() const { return m_control; }
    QWidget* Handle(int index) const;
    bool Dragging() const { return m_dragging; }

    // Puts every handle around the part's bounds again.
    void PlaceHandles();
    void SetHandlesColor(const QColor& color);
    void SetHandlesVisible(bool visible);
    void RaiseHandles();

    // The steps of a drag on a handle, in global (screen) coordinates.
    void HandleMouseDown(int handle, const QPoint& globalPosition);
    void HandleMouseMove(int handle, const QPoint& globalPosition);
    void HandleMouseUp(int handle);

    // After every drag step.
    std::function<void(TControlPosition&)> OnChange;
    // On mouse-down on a handle.
    std::function<void(TControlPosition&)> OnSelect;

protected:
    // Re-places the handles after every move or resize of the part.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string m_name;
    QPointer<QWidget> m_control;
    std::array<TLayoutHandle*, kHandleCount> m_handles{};
    bool m_dragging = false;
    QPoint m_lastCursor;
};

class TLayoutDesignerForm : public QWidget {
public:
    // The answers of the questions, for the handlers and those who drive them.
    static constexpr int kMinimumCoordinate = -10000;
    static constexpr int kMaximumCoordinate = 10000;

    TLayoutDesignerForm(TLayoutMainForm* owner, const TInstanceRef& instance, TLayoutMainForm& mainForm);
    ~TLayoutDesignerForm() override;

    // Lists the part under its section name, in name order (ties in front).
    void AddControl(const std::string& name, QWidget& control);
    // Asked by the main window's close query: true when the window may close.
    bool QuerySaveLayout();
    void RaiseHandles();

    // The handlers; each shows an error of a file in a message box and goes on.
    void btnSaveClick();
    void btnDiscardClick();
    void btnExportClick();
    void btnImportClick();
    void btnAutoLayoutClick();
    void lbObjectsClick();
    void cbResizingClick();
    // Enter in a field: its text taken when it is an integer.
    void EditKeyPress(QSpinBox& field);
    // A field's value given to the selected part.
    void UpDownClick(QSpinBox& field);

    // The file work behind Export and Import.
    void ExportLayout(const std::string& fileName);
    void ImportLayout(const std::string& fileName);

    bool Modified() const { return m_modified; }
    int Count() const { return static_cast<int>(m_positions.size()); }
    TControlPosition& Position(int index) const { return *m_positions.at(index); }
    // The entry of that section, or null.
    TControlPosition* Find(const std::string& name) const;
    int SelectedIndex() const;
    void Select(int index);

    QListWidget* lbObjects = nullptr;
    QSpinBox* edLeft = nullptr;
    QSpinBox* edTop = nullptr;
    QSpinBox* edWidth = nullptr;
    QSpinBox* edHeight = nullptr;
    QCheckBox* cbResizing = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnDiscard = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnAutoLayout = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void RefreshFields();
    void SaveLayout();
    // Runs a handler; an error is shown in a message box.
    void Guarded(const std::function<void()>& handler);
    std::string AskFile(bool save);

    TInstanceRef m_instance;
    TLayoutMainForm& m_mainForm;
    std::vector<std::unique_ptr<TControlPosition>> m_positions;
    bool m_modified = false;
    bool m_refreshing = false;
};

} // namespace kestrova
