/*
 * Supplies the objects, the list and the two-column view that list view tests work on, and a
 * fixture that joins them. Objects enter through the list; ListNames reads them back from it and
 * Rows from the view's model, so a test can compare both sides. The view learns of changes through
 * the event loop, so Synced has to run between a change and a look at the rows. The view is made
 * by the first call that needs it.
 */
#pragma once
// The list views' test world: named objects in an observable list that gives every item a
// metadata object of its own, and a view that shows the names.

#include "core/observable_list.h"
#include "core/update_object.h"
#include "gui/views/base_list_tree_view.h"
#include "gui_test_support.h"
#include "support/test_instance.h"

#include <QHeaderView>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kestrova::test {

// After construction the name is read and written only through the locking helpers of the base
// class.
class TNamedObject : public TUpdateObject {
    KESTROVA_CLASS(TNamedObject)
public:
    TNamedObject(const TInstanceRef& instance, std::string name)
        : TUpdateObject(instance), m_name(std::move(name)) {}
    std::string Name() { return LockedGetString(m_name); }
    void SetName(const std::string& name) { LockedSetString(m_name, name, 1); }

private:
    std::string m_name;
};
inline KESTROVA_CLASS_IMPL(TNamedObject)

inline std::string NameOf(const TRef<IInterface>& object) {
    // An object of another kind yields "?", so a failed comparison shows it instead of the test
    // crashing.
    auto named = Supports<TNamedObject>(object);
    return named ? named->Name() : std::string("?");
}

class TNamedList : public TObservableList {
    KESTROVA_CLASS(TNamedList)
public:
    using TObservableList::TObservableList;
    // The new list is of this class too, so its items get the same kind of metadata.
    TRef<IBaseList> CreateEmpty() override { return New<TNamedList>(Instance()); }

protected:
    TItem CreateItemMetadata(const TItem& item) override {
        // The name is composed once, when the metadata is made: item "a" gets "meta a", and
        // renaming the item later does not change it.
        return TItem(New<TNamedObject>(Instance(), "meta " + NameOf(item)).get());
    }
};
inline KESTROVA_CLASS_IMPL(TNamedList)

// Column 0 the name, column 1 the name reversed: two columns to sort and search by.
class TNameListView : public TBaseListTreeView {
public:
    TNameListView(QWidget* parent, const TInstanceRef& instance)
        : TBaseListTreeView(parent, instance) {
        Model().SetColumnCount(2);
    }
    using TBaseListTreeView::HandleMessage;

    // Column 0 can be edited: it renames the object.
    bool SetNodeData(TListNode& node, int column, const QVariant& value, int role) override {
        // An edit is refused with false in column 1, for a role other than EditRole, and for an
        // item that is not a TNamedObject.
        auto named = Supports<TNamedObject>(node.item);
        if (column != 0 || role != Qt::EditRole || !named)
            return false;
        named->SetName(value.toString().toStdString());
        return true;
    }
    Qt::ItemFlags NodeFlags(const TListNode& node, int column) override {
        // The flag is set for column 1 as well, so an edit there can start and is then turned down
        // by SetNodeData.
        return TBaseListTreeView::NodeFlags(node, column) | Qt::ItemIsEditable;
    }

protected:
    QString GetNodeText(const TListNode& node, int column) override {
        QString name = QString::fromStdString(NameOf(node.item));
        // The name "abc" reads "cba" here, so sorting by this column gives another order than
        // sorting by the first.
        if (column == 1)
            std::reverse(name.begin(), name.end());
        return name;
    }
    QVariant HeaderData(int column, int role) override {
        if (role != Qt::DisplayRole)
            return {};
        return column == 0 ? QString("Title") : QString("Backwards");
    }
};

class ListViewFixture : public ::testing::Test {
protected:
    void SetUp() override {
        instance = NewTestInstance();
        list = New<TNamedList>(Inst());
    }
    void TearDown() override {
        // The view shows the list, so it is dropped first.
        view.reset();
        list = nullptr;
    }
    TInstanceRef Inst() { return TInstanceRef(instance.get()); }

    // The object is returned so that a test can rename it later while the list shows it.
    TRef<TNamedObject> Add(const std::string& name) {
        auto object = New<TNamedObject>(Inst(), name);
        list->Add(TRef<IInterface>(object.get()));
        return object;
    }
    void Fill(const std::vector<std::string>& names) {
        for (const auto& name : names)
            Add(name);
    }
    // A shown view of the list (made once).
    TNameListView& View() {
        // The list is set before the view is shown. Tests that never call this, directly or
        // through another helper, run without a widget.
        if (!view) {
            view = std::make_unique<TNameListView>(nullptr, Inst());
            view->resize(400, 300);
            view->SetList(TRef<IBaseList>(list.get()));
            view->show();
        }
        return *view;
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        // These are the top-level nodes in the model's order, which may differ from the order of
        // the list.
        for (auto& node : View().Model().Root()->children)
            rows.push_back(NameOf(node->item));
        return rows;
    }
    std::vector<std::string> ListNames() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            names.push_back(NameOf(list->GetListItem(i)));
        return names;
    }
    // Waits until the view has heard the list's latest change.
    bool Synced() {
        // Update states are compared and not row counts, so changes that keep the count are waited
        // for too. The read bracket covers the list while its state is read.
        return ProcessEventsUntil([this] {
            TReadBracket<IBaseList> read(list.get());
            return View().UpdateState() == list->GetUpdateState();
        });
    }
    QModelIndex RowIndex(int row) { return View().Model().index(row, 0, {}); }
    // Selects first to last inclusive. The current row is set with NoUpdate, so it may lie outside
    // the selected range without being selected.
    void SelectRows(int first, int last, int current) {
        auto* selection = View().selectionModel();
        selection->clearSelection();
        for (int row = first; row <= last; ++row)
            selection->select(RowIndex(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->setCurrentIndex(RowIndex(current), QItemSelectionModel::NoUpdate);
    }
    std::string CurrentName() {
        auto item = View().GetFocusedItem();
        return item ? NameOf(item) : std::string("(none)");
    }

    // Members are destroyed in reverse order, so the view goes before the list and the list before
    // the instance, even without TearDown.
    TRef<TTestInstance> instance;
    TRef<TNamedList> list;
    std::unique_ptr<TNameListView> view;
};

} // namespace kestrova::test
