#pragma once
// Screen-reader objects for a list view: the view answers as a list whose children are its
// top-level rows, and each row as a list item with its own name and state. A view takes part by
// implementing ITreeAccessibleSource; the factory installed by InstallTreeAccessibleFactory asks
// it for its object, so Qt's own tree object (whose children are table cells) never answers for
// it. Row objects are registered with Qt and freed by their owner with the row. GUI thread only.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleWidget>
#include <QString>

namespace kestrova {

class TBaseListTreeView;
struct TListNode;

class ITreeAccessibleSource {
public:
    virtual ~ITreeAccessibleSource() = default;
    // A new object for the view; Qt owns it.
    virtual QAccessibleInterface* CreateAccessible() = 0;
};

// Installs the factory once; it must come after the QApplication exists, since the widgets'
// own factory, installed by the application, would otherwise be asked first.
void InstallTreeAccessibleFactory();

class TBaseTreeAccessible : public QAccessibleWidget {
public:
    explicit TBaseTreeAccessible(TBaseListTreeView& tree);

    TBaseListTreeView& Tree() const { return m_tree; }

    QAccessible::Role role() const override { return QAccessible::List; }
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    // The row's object at a point in screen coordinates; null elsewhere (the caller then takes
    // the view itself inside it).
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

    // The row's object; null for no row.
    virtual QAccessibleInterface* GetItemAccessible(TListNode* node) const = 0;
    // The focused row's object while the view has the keyboard focus, else null.
    QAccessibleInterface* GetFocusedAccessible() const;

private:
    TBaseListTreeView& m_tree;
};

class TBaseTreeItemAccessible : public QAccessibleInterface {
public:
    TBaseTreeItemAccessible(TBaseListTreeView& tree, TListNode& node);

    TBaseListTreeView& Tree() const { return m_tree; }
    TListNode& Node() const { return m_node; }

    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    // The row's text in its first column.
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    // The whole row in screen coordinates.
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

private:
    TBaseListTreeView& m_tree;
    TListNode& m_node;
};

} // namespace kestrova
