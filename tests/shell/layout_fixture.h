#pragma once
// The layout main window's world: the main window fixture's instance, started by the real
// "layout" or "designer" start sequence, with a body that runs once the window shows. The
// screen of these tests: one playlist of two players, the progress strip, the embedded cart wall
// and one tool window, on the silent device.

#include "main_form_fixture.h"
#include "shell/layout_designer_form.h"
#include "shell/layout_main_form.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

namespace kestrova::test {

// Chooses fileName in the file dialog shown now.
inline TModalAnswer ChooseLayoutFile(const std::string& fileName) {
    return [fileName](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        if (!dialog) {
            ADD_FAILURE() << "the modal window is no file dialog";
            modal.close();
            return;
        }
        // Typed into the name field, as the operator does: the dialog's folder view fills later.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) {
            ADD_FAILURE() << "the file dialog has no name field";
            dialog->reject();
            return;
        }
        name->setText(QString::fromStdString(fileName));
        static_cast<QDialog*>(dialog)->accept();
        if (dialog->isVisible()) {
            ADD_FAILURE() << "the file dialog did not take " << fileName;
            dialog->reject();
        }
    };
}

class LayoutWindowFixture : public MainWindowFixture {
protected:
    void TearDown() override {
        SetMainFormCreator(mfLayout, CreateLayoutMainForm);
        MainWindowFixture::TearDown();
    }

    // One playlist of two players, the cart wall embedded, one static text tool window.
    void StandardScreen() {
        Playlists(1, 2);
        Config("screenobjects", "[ScreenObject0]\nType=StaticText\nEnabled=on");
    }
    // A section of layout.ini.
    void LayoutSection(const std::string& section, int left, int top, int width, int height) {
        Config("layout", "[" + section + "]\nLeft=" + std::to_string(left) + "\nTop=" + std::to_string(top) +
                             "\nWidth=" + std::to_string(width) + "\nHeight=" + std::to_string(height));
    }

    // The mode's start sequence; body runs once the window shows. Unless the body closed the
    // window, it then closes without questions.
    void RunLayoutWindow(bool designer, const std::function<void(TLayoutMainForm&)>& body) {
        if (!instance)
            StartInstance();
        SetMainFormCreator(mfLayout, [body]() -> QWidget* {
            auto* form = static_cast<TLayoutMainForm*>(CreateLayoutMainForm());
            QPointer<TLayoutMainForm> guarded = form;
            QTimer::singleShot(0, form, [guarded, body] {
                if (!guarded)
                    return;
                QApplication::processEvents();
                body(*guarded);
                if (guarded && guarded->isVisible())
                    guarded->CloseWithoutQuestions();
            });
            return form;
        });
        const char* name = designer ? TDesignerMainWindowClass::kClassName : TLayoutMainWindowClass::kClassName;
        TRef<IMainWindowClass> mode = Supports<IMainWindowClass>(TKnownClasses::Create(name));
        ASSERT_TRUE(mode) << name << " is not known by name";
        mode->Run(TInstanceRef(instance.get()));
    }

    // The instance ends and a new one starts on the same root (its configuration as left).
    void RestartInstance() {
        EndHeadlessPlayoutInstance(instance);
        instance = nullptr;
        StartInstance();
    }

    std::string LayoutFile() const { return Root() + "config/layout.ini"; }

    // A value of an INI file as crudini reads it.
    static std::string CrudiniGet(const std::string& file, const std::string& section, const std::string& key) {
        std::string value =
            RunTool("crudini --get " + ShellQuote(file) + " " + ShellQuote(section) + " " + ShellQuote(key) +
                    " 2>/dev/null")
                .output;
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
            value.pop_back();
        return value;
    }
    // The sections crudini lists, in file order.
    static std::vector<std::string> CrudiniSections(const std::string& file) {
        std::vector<std::string> sections;
        std::string line;
        for (char c : RunTool("crudini --get " + ShellQuote(file) + " 2>/dev/null").output) {
            if (c == '\n') {
                if (!line.empty())
                    sections.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        return sections;
    }

    // Drags a handle from its centre by the movement, as the mouse does.
    static void DragHandle(QWidget& handle, QPoint movement) {
        const QPoint start(handle.width() / 2, handle.height() / 2);
        QTest::mousePress(&handle, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(&handle, start + movement);
        QTest::mouseRelease(&handle, Qt::LeftButton, Qt::NoModifier, start + movement);
        QApplication::processEvents();
    }
};

} // namespace kestrova::test
