#pragma once
// The world of the configuration dialog and page tests: objects with two settings that announce
// their changes, forms that edit them, a factory and real INI files, and helpers that drive the
// modal dialogs.

#include "core/message_queue.h"
#include "core/update_object.h"
#include "gui/config/base_config_form.h"
#include "gui/gui_exception.h"
#include "gui_test_support.h"
#include "playlist_gui_fixture.h"
#include "support/message_recorder.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace kestrova::test {

// Two settings, each set on its own: a form that writes both outside a bracket would make two
// "CHANGE" messages.
class TSettingsObject : public TUpdateObject {
    KESTROVA_CLASS(TSettingsObject)
public:
    explicit TSettingsObject(const TInstanceRef& instance) : TUpdateObject(instance) {}
    std::string Name() { return LockedGetString(m_name); }
    void SetName(const std::string& value) { LockedSetString(m_name, value, 1); }
    std::string Note() { return LockedGetString(m_note); }
    void SetNote(const std::string& value) { LockedSetString(m_note, value, 2); }

private:
    std::string m_name;
    std::string m_note;
};
inline KESTROVA_CLASS_IMPL(TSettingsObject)

// Edits the name of a TSettingsObject: "bad" is refused by ValidateConfig, "abort" stops the
// save silently.
class TNameForm : public TBaseConfigForm {
    KESTROVA_FORM(TNameForm)
public:
    TNameForm(QWidget* owner, const TInstanceRef& instance, const TRef<IInterface>& object,
              void* data)
        : TBaseConfigForm(owner, instance, object, data) {
        edName = new QLineEdit(pnlMain);
        edName->setObjectName("edName");
        (new QVBoxLayout(pnlMain))->addWidget(edName);
    }
    static int32_t SupportsObject(const TRef<IInterface>& object) {
        return SupportsIntf<TSettingsObject>(object) ? 1 : 0;
    }
    void LoadConfig() override {
        TBaseConfigForm::LoadConfig();
        edName->setText(QString::fromStdString(Object()->Name()));
    }
    void ValidateConfig(bool& accept) override { accept = edName->text() != "bad"; }
    void SaveConfig() override {
        TBaseConfigForm::SaveConfig();
        if (edName->text() == "abort")
            throw EAbort("abort");
        Object()->SetName(edName->text().toStdString());
        Object()->SetNote("saved " + edName->text().toStdString());
    }
    TRef<TSettingsObject> Object() { return Supports<TSettingsObject>(ConfigObject()); }

    QLineEdit* edName;
};

// Runs action on the modal dialog once it shows (from inside its modal loop).
inline void OnModal(std::function<void(QWidget&)> action) {
    WhenIdle([action] {
        if (QWidget* dialog = WaitForModal())
            action(*dialog);
    });
}

// Runs action on the active modal window once it holds a child of that name; checks again
// every 10 ms without blocking the loops of the windows before it (gives up after 10 s). For
// dialogs that open one after another inside the same call.
inline void OnModalWith(const QString& childName, std::function<void(QWidget&)> action,
                        int triesLeft = 1000) {
    QTimer::singleShot(10, qApp, [childName, action, triesLeft] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && dialog->isVisible() && dialog->findChild<QObject*>(childName))
            action(*dialog);
        else if (triesLeft > 0)
            OnModalWith(childName, action, triesLeft - 1);
    });
}

inline QPushButton* ButtonNamed(QWidget& dialog, const char* name) {
    return dialog.findChild<QPushButton*>(QString::fromLatin1(name));
}

class ConfigFixture : public PlaylistGuiFixture {
protected:
    void TearDown() override {
        recorder.Clear();
        queue.reset();
        PlaylistGuiFixture::TearDown();
    }
    // A queue that records what the object announces.
    void Observe(IObservable* object) {
        queue = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        queue->SetOnMessage([this](const TMessageRef& m) { recorder.Record(m); });
        queue->Observe(object);
    }
    // What the observer heard until now (a marker posted behind the object's messages).
    std::vector<std::string> Heard() {
        Inst()->GetMessageDispatcher()->PostMessage(queue->Handle(), NewMessage("MARKER", 0));
        std::vector<std::string> types;
        for (const TReceived& r : recorder.TakeUpTo([](const TReceived& r) { return r.type == "MARKER"; }))
            types.push_back(r.type);
        return types;
    }

    TRecorder recorder;
    std::unique_ptr<TDefaultMessageQueue> queue;
};

} // namespace kestrova::test
