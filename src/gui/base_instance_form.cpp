/*
 * Ties a dialog to an application instance and to a message queue that passes what it receives to
 * HandleMessage. The queue exists only from FormCreate on, and the destructor releases it.
 */
#include "gui/base_instance_form.h"

#include "core/vcl_message_queue.h"

#include <QKeyEvent>

#include <utility>

namespace kestrova {

TBaseInstanceForm::TBaseInstanceForm(QWidget* owner, const TInstanceRef& instance)
    : QDialog(owner), m_instance(instance) {}

TBaseInstanceForm::~TBaseInstanceForm() {
    // The member is cleared before the release, so MessageQueue() already answers null while the
    // queue goes away.
    if (TMessageQueue* queue = std::exchange(m_messageQueue, nullptr))
        queue->ReleaseFromOwner();
}

void TBaseInstanceForm::FormCreate() {
    auto* queue = new TVCLMessageQueue(m_instance, this);
    queue->SetOnMessage([this](const TMessageRef& message) { HandleMessage(message); });
    m_messageQueue = queue;
}

void TBaseInstanceForm::EmbedIn(QWidget* parent) { setParent(parent, Qt::Widget); }

void TBaseInstanceForm::keyPressEvent(QKeyEvent* event) {
    // isWindow() is false once EmbedIn has made the form a child widget.
    if (!isWindow() && event->matches(QKeySequence::Cancel)) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void RaiseUseCreateForm() { throw Exception("Use CreateForm."); }

} // namespace kestrova
