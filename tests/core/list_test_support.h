#pragma once
// Doubles of the list tests: named items with one settable value, a list that logs every hook
// and refuses the deletions a test asks it to, and an observer that records the list's messages.

#include "core/observable_list.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrova::test {

// An item or metadata object: a name for the hook log, one settable value, a "keep" mark.
class TTestObject : public TUpdateObject {
    KESTROVA_CLASS(TTestObject)
public:
    explicit TTestObject(const TInstanceRef& iInstance, std::string name = {})
        : TUpdateObject(iInstance), m_name(std::move(name)) {}

    const std::string& Name() const { return m_name; }
    int32_t Value() { return LockedGetInteger(m_value); }
    void SetValue(int32_t value, TChangeFlags flags = 1) {
        LockedSetInteger(m_value, value, flags);
    }
    bool keep = false;

private:
    std::string m_name;
    int32_t m_value = 0;
};
inline KESTROVA_CLASS_IMPL(TTestObject)

    inline std::string NameOf(const TRef<IInterface>& item) {
    auto object = Supports<TTestObject>(item);
    return object ? object->Name() : std::string("?");
}

// Logs every hook as "<hook> <item>@<index>", refuses deletions of items marked keep (or as
// the test's refuse function says) and gives each item a metadata object of its own.
class TLoggingList : public TObservableList {
    KESTROVA_CLASS(TLoggingList)
public:
    using TObservableList::TObservableList;

    std::vector<std::string> log;
    bool withMetadata = false;
    std::function<bool(const TItem& item)> refuse = [](const TItem& item) {
        auto object = Supports<TTestObject>(item);
        return object && object->keep;
    };

    using TObservableList::Count;
    using TObservableList::ItemAt;
    using TObservableList::MetadataAt;

protected:
    void ItemInserting(const TItem& item, const TItem&, int32_t index) override {
        log.push_back("inserting " + NameOf(item) + "@" + std::to_string(index));
    }
    void ItemInserted(const TItem& item, const TItem& metadata, int32_t index) override {
        TObservableList::ItemInserted(item, metadata, index);
        log.push_back("inserted " + NameOf(item) + "@" + std::to_string(index));
    }
    void ItemDeleting(const TItem& item, const TItem&, int32_t index, bool,
                      bool& ioAllow) override {
        log.push_back("deleting " + NameOf(item) + "@" + std::to_string(index));
        if (refuse(item))
            ioAllow = false;
    }
    void ItemDeleted(const TItem& item, const TItem& metadata, int32_t index,
                     bool clearing) override {
        TObservableList::ItemDeleted(item, metadata, index, clearing);
        log.push_back("deleted " + NameOf(item) + "@" + std::to_string(index));
    }
    void ItemMoving(const TItem& item, const TItem&, int32_t oldIndex, int32_t newIndex) override {
        log.push_back("moving " + NameOf(item) + "@" + std::to_string(oldIndex) + ">" +
                      std::to_string(newIndex));
    }
    TItem CreateItemMetadata(const TItem& item) override {
        if (!withMetadata)
            return nullptr;
        return TItem(New<TTestObject>(Instance(), "meta " + NameOf(item)).get());
    }
    void AssignItemMetadata(const TItem& source, const TItem& target) override {
        auto from = Supports<TTestObject>(source);
        auto to = Supports<TTestObject>(target);
        if (from && to)
            to->SetValue(from->Value());
    }
};
inline KESTROVA_CLASS_IMPL(TLoggingList)

    // The instance, a factory of named items and a recording observer of lists.
    class TListFixture : public ::testing::Test {
protected:
    void SetUp() override {
        instance = NewTestInstance();
        queue = std::make_unique<TDefaultMessageQueue>(Inst(), nullptr);
        queue->SetOnMessage([this](const TMessageRef& m) { recorder.Record(m); });
    }
    void TearDown() override { queue.reset(); }

    TInstanceRef Inst() { return TInstanceRef(instance.get()); }
    TRef<TTestObject> Item(const std::string& name) { return New<TTestObject>(Inst(), name); }
    TRef<TLoggingList> List(bool withMetadata = false) {
        auto list = New<TLoggingList>(Inst());
        list->withMetadata = withMetadata;
        return list;
    }
    TRef<TLoggingList> ListOf(const std::vector<TRef<TTestObject>>& items,
                              bool withMetadata = false) {
        auto list = List(withMetadata);
        for (const auto& item : items)
            list->Add(TRef<IInterface>(item.get()));
        list->log.clear();
        return list;
    }
    static std::vector<std::string> Names(const TRef<TLoggingList>& list) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            names.push_back(NameOf(list->GetListItem(i)));
        return names;
    }
    void Observe(IObservable* list) { queue->Observe(list); }
    // Every message since the previous call (or the start) up to the force-update change that
    // list's Invalidate posts now: as delivery keeps posting order, that is everything there was.
    std::vector<TReceived> ReceivedUpToMarker(TUpdateObject* list) {
        list->Invalidate();
        return recorder.TakeUpTo([list](const TReceived& r) {
            return r.sender == list->GetObjectID() && r.data.size() == 1 &&
                   r.data[0].AsLongWord() == cdForceUpdate;
        });
    }

    TRef<TTestInstance> instance;
    std::unique_ptr<TDefaultMessageQueue> queue;
    TRecorder recorder;
};

inline TRef<IInterface> Unknown(const TRef<TTestObject>& item) {
    return TRef<IInterface>(item.get());
}

} // namespace kestrova::test
