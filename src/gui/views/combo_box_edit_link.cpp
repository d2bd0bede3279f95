/*
 * Edits a cell in a combo box that offers fixed choices but also takes free text. The view has
 * createEditor build the box, setEditorData fill it and setModelData write it back, while
 * eventFilter decides which keys commit or cancel.
 */
#include "gui/views/combo_box_edit_link.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>

namespace kestrova {

TComboBoxEditLink::TComboBoxEditLink(QStringList items, QObject* parent)
    : QStyledItemDelegate(parent), m_items(std::move(items)) {}

QWidget* TComboBoxEditLink::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex&) const {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    // Text typed by the user is not added to the choices, yet setModelData still writes it to the
    // cell.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(kDropDownCount);
    combo->addItems(m_items);
    // Widens the drop-down list only; the box itself keeps the width of its cell.
    combo->view()->setMinimumWidth(kDropDownWidth);
    combo->installEventFilter(const_cast<TComboBoxEditLink*>(this));
    return combo;
}

void TComboBoxEditLink::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    // The box is editable, so a cell text that is not among the choices is shown as well.
    combo->setCurrentText(index.data(Qt::EditRole).toString());
}

void TComboBoxEditLink::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

void TComboBoxEditLink::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

bool TComboBoxEditLink::eventFilter(QObject* object, QEvent* event) {
    auto* combo = qobject_cast<QComboBox*>(object);
    if (combo && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The commit comes first, while the editor is still open for setModelData to read.
            Q_EMIT commitData(combo);
            Q_EMIT closeEditor(combo, QAbstractItemDelegate::NoHint);
            return true;
        }
        if (key == Qt::Key_Escape) {
            // Closes without a commit, so the model is not written.
            Q_EMIT closeEditor(combo, QAbstractItemDelegate::RevertModelCache);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace kestrova
