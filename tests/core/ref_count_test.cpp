/*
 * Pins the life of counted objects: New hands out an object with one reference, each further TRef
 * adds one, and dropping the last runs the destructor. The destructors of the three local classes
 * raise one shared counter, which SetUp clears, so a test can tell when and how often an object
 * was freed. The later tests cover the class reference, interface lookup by GUID, object IDs and
 * an object without a queue.
 */
#include "core/update_object.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

namespace kestrova::test {
namespace {

int g_destroyed = 0;

class TCounted : public TUpdateObject {
    KESTROVA_CLASS(TCounted)
public:
    using TUpdateObject::TUpdateObject;
    ~TCounted() override { ++g_destroyed; }
};
KESTROVA_CLASS_IMPL(TCounted)

// Takes and drops a reference to itself while being built.
class TSelfReferencing : public TUpdateObject {
    KESTROVA_CLASS(TSelfReferencing)
public:
    // The reference rises and falls again before New has its own; if that release counted as the
    // last one, the object would be deleted inside its constructor.
    explicit TSelfReferencing(const TInstanceRef& instance) : TUpdateObject(instance) {
        TRef<IUpdateObject> self(this);
        self.Reset();
    }
    ~TSelfReferencing() override { ++g_destroyed; }
};
KESTROVA_CLASS_IMPL(TSelfReferencing)

class TUncounted : public TUpdateObject {
    KESTROVA_CLASS(TUncounted)
public:
    using TUpdateObject::TUpdateObject;
    // Releases do not free such an object, so whoever made it has to call Free.
    static bool IsRefCounted() { return false; }
    ~TUncounted() override { ++g_destroyed; }
};
KESTROVA_CLASS_IMPL(TUncounted)

class RefCount : public ::testing::Test {
protected:
    void SetUp() override { g_destroyed = 0; }
    TRef<TTestInstance> instance = NewTestInstance();
    TInstanceRef Inst() { return TInstanceRef(instance.get()); }
};

TEST_F(RefCount, ReleasingTheLastReferenceFreesOnce) {
    auto object = New<TCounted>(Inst());
    EXPECT_EQ(object->RefCount(), 1);
    TRef<IUpdateObject> asInterface(object.get());
    EXPECT_EQ(object->RefCount(), 2);
    object.Reset();
    EXPECT_EQ(g_destroyed, 0);
    asInterface.Reset();
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(RefCount, FreeingAnObjectWithReferencesRaises) {
    auto object = New<TCounted>(Inst());
    try {
        // Free refuses while the reference in object is alive and leaves the object intact.
        object->Free();
        FAIL() << "Free with a live reference must raise";
    } catch (const EInvalidPointer& e) {
        EXPECT_STREQ(e.what(), "Invalid pointer operation.");
    }
    EXPECT_EQ(g_destroyed, 0);
}

TEST_F(RefCount, AnUncountedObjectSurvivesItsReleases) {
    auto object = New<TUncounted>(Inst());
    // Stays valid after the Reset below because releases do not free this object, and is then the
    // only way left to free it.
    TUncounted* raw = object.get();
    { TRef<IUpdateObject> extra(raw); }
    object.Reset();
    EXPECT_EQ(g_destroyed, 0);
    raw->Free();
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(RefCount, AReferenceTakenInTheConstructorDoesNotFreeTheObject) {
    auto object = New<TSelfReferencing>(Inst());
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(object->RefCount(), 1);
    object.Reset();
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(RefCount, ClassReferenceCreatesAndDescribes) {
    const auto& cls = TCounted::Class();
    EXPECT_EQ(cls.GetClassID(), "TCounted");
    EXPECT_EQ(cls.GetClassDescription(), "TCounted");
    EXPECT_EQ(cls.GetClassTypeDescription(), "Unknown (TCounted)");
    EXPECT_EQ(cls.GetClassPriority(), 0);
    auto created = cls.CreateInstance(Inst());
    ASSERT_TRUE(created);
    auto asUpdate = Supports<IUpdateObject>(created);
    ASSERT_TRUE(asUpdate);
    EXPECT_EQ(asUpdate->GetObjectClassID(), "TCounted");
    // Both variables hold the same object, so it is destroyed once, after the second of them lets
    // go.
    created.Reset();
    asUpdate.Reset();
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(RefCount, QueryInterfaceByGUID) {
    auto object = New<TCounted>(Inst());
    IInterface* found = nullptr;
    EXPECT_EQ(object->QueryInterface(IObservable::IID, &found), S_OK_RESULT);
    ASSERT_NE(found, nullptr);
    // A successful query hands over a reference that the caller has to release.
    found->Release();
    // found still holds the old pointer here, so the null check below proves that a failed query
    // overwrites it.
    EXPECT_EQ(object->QueryInterface(IMutex::IID, &found), E_NOINTERFACE_RESULT);
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(SupportsGUID(object.get(), IUpdateObject::IID));
}

TEST_F(RefCount, ObjectIDsAreNeverNegative) {
    for (int i = 0; i < 1000; ++i) EXPECT_GE(NewObjectID(), 0);
}

TEST_F(RefCount, AnObjectWithoutAQueueCannotBeObserved) {
    auto object = New<TCounted>(Inst());
    EXPECT_THROW(object->GetMessageHandle(), ELogicError);
}

} // namespace
} // namespace kestrova::test
