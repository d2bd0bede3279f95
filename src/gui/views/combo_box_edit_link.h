#pragma once
// TComboBoxEditLink: a cell editor offering a list of choices in a combo box. The editor starts
// with the cell's text; Enter writes the chosen text into the cell, Esc leaves it as it was.

#include <QStringList>
#include <QStyledItemDelegate>

namespace kestrova {

class TComboBoxEditLink : public QStyledItemDelegate {
public:
    static constexpr int kDropDownWidth = 300;
    static constexpr int kDropDownCount = 20;

    TComboBoxEditLink(QStringList items, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    QStringList m_items;
};

} // namespace kestrova
