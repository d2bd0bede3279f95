// SupportsCached answers as dynamic_cast does, for objects of classes whose interfaces lie at
// different places, and for an object asked while it is still being constructed (when its class
// does not have all its interfaces yet) before and after finished objects of its class are asked.

#include "core/cached_supports.h"
#include "core/ref_counted.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace kestrova {
namespace {

class ISupCacheFirst : public virtual IInterface {
public:
    virtual int First() = 0;
};

class ISupCacheSecond : public virtual IInterface {
public:
    virtual int Second() = 0;
};

class TSupCacheOnlyFirst : public TRefCounted, public virtual ISupCacheFirst {
public:
    int First() override { return 1; }
};

class TSupCacheBoth : public TRefCounted,
                      public virtual ISupCacheFirst,
                      public virtual ISupCacheSecond {
public:
    int First() override { return 2; }
    int Second() override { return 20; }
    double padding[3] = {};
};

// The same interfaces in the other order, behind data of its own: other distances.
class TSupCacheBothReversed : public TRefCounted,
                              public virtual ISupCacheSecond,
                              public virtual ISupCacheFirst {
public:
    char padding[40] = {};
    int First() override { return 3; }
    int Second() override { return 30; }
};

// Asks itself for the second interface while its base part is constructed, when the object has
// no second interface yet.
class TSupCacheEarlyAsker : public TRefCounted, public virtual ISupCacheFirst {
public:
    TSupCacheEarlyAsker() {
        IInterface* self = static_cast<ISupCacheFirst*>(this);
        askedWhileMade = SupportsCachedRaw<ISupCacheSecond>(self);
        castWhileMade = dynamic_cast<ISupCacheSecond*>(self);
    }
    int First() override { return 4; }
    ISupCacheSecond* askedWhileMade = nullptr;
    ISupCacheSecond* castWhileMade = nullptr;
};

class TSupCacheLateSecond : public TSupCacheEarlyAsker, public virtual ISupCacheSecond {
public:
    int Second() override { return 40; }
    int more = 7;
};

class ISupCacheThird : public virtual IInterface {
public:
    virtual int Third() = 0;
};

// Has both interfaces itself and asks for them while it is constructed.
class TSupCacheSelfAsker : public TRefCounted,
                           public virtual ISupCacheFirst,
                           public virtual ISupCacheSecond {
public:
    TSupCacheSelfAsker() {
        IInterface* self = static_cast<ISupCacheFirst*>(this);
        askedWhileMade = SupportsCachedRaw<ISupCacheSecond>(self);
        castWhileMade = dynamic_cast<ISupCacheSecond*>(self);
    }
    int First() override { return 5; }
    int Second() override { return 50; }
    ISupCacheSecond* askedWhileMade = nullptr;
    ISupCacheSecond* castWhileMade = nullptr;
};

// Puts an interface of its own before the base's: the base's parts lie elsewhere while it is
// constructed inside this class than in an object of its own.
class TSupCacheSelfAskerInside : public virtual ISupCacheThird, public TSupCacheSelfAsker {
public:
    int Third() override { return 6; }
    long extra[5] = {};
};

void SupCacheExpectAsDynamicCast(IInterface* object, const std::string& label) {
    ISupCacheFirst* first = SupportsCachedRaw<ISupCacheFirst>(object);
    ISupCacheSecond* second = SupportsCachedRaw<ISupCacheSecond>(object);
    EXPECT_EQ(first, dynamic_cast<ISupCacheFirst*>(object)) << label;
    EXPECT_EQ(second, dynamic_cast<ISupCacheSecond*>(object)) << label;
    if (first) {
        EXPECT_EQ(first->First(), dynamic_cast<ISupCacheFirst*>(object)->First()) << label;
    }
    if (second) {
        EXPECT_EQ(second->Second(), dynamic_cast<ISupCacheSecond*>(object)->Second()) << label;
    }
}

TEST(SupportsCachedTest, AnswersAsDynamicCastForEveryClassAndEveryTime) {
    struct TCase {
        std::string label;
        std::function<TRef<IInterface>()> make;
    };
    const std::vector<TCase> cases = {
        {"only first", [] { return TRef<IInterface>(new TSupCacheOnlyFirst); }},
        {"both", [] { return TRef<IInterface>(new TSupCacheBoth); }},
        {"both reversed", [] { return TRef<IInterface>(new TSupCacheBothReversed); }},
        {"late second", [] { return TRef<IInterface>(new TSupCacheLateSecond); }},
        {"early asker", [] { return TRef<IInterface>(new TSupCacheEarlyAsker); }},
    };
    std::vector<std::pair<std::string, TRef<IInterface>>> objects;
    for (int round = 0; round < 3; ++round)
        for (const TCase& c : cases)
            objects.emplace_back(c.label + " #" + std::to_string(round), c.make());
    // Interleaved, twice: the answers kept from one class must not leak into another.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto& [label, object] : objects)
            SupCacheExpectAsDynamicCast(object.get(), label + " pass " + std::to_string(pass));
    EXPECT_EQ(SupportsCachedRaw<ISupCacheFirst>(nullptr), nullptr);
    EXPECT_EQ(SupportsCached<ISupCacheSecond>(TRef<IInterface>()), nullptr);
}

TEST(SupportsCachedTest, AnObjectUnderConstructionIsNotTakenForAFinishedOne) {
    // Finished first, then one under construction, then finished again; and the other way round
    // in a fresh thread, whose table starts empty.
    auto check = [] {
        TRef<TSupCacheLateSecond> finished(new TSupCacheLateSecond);
        EXPECT_NE(SupportsCached<ISupCacheSecond>(finished), nullptr);
        TRef<TSupCacheLateSecond> made(new TSupCacheLateSecond);
        EXPECT_EQ(made->askedWhileMade, nullptr);
        EXPECT_EQ(made->castWhileMade, nullptr);
        ISupCacheSecond* second = SupportsCachedRaw<ISupCacheSecond>(
            static_cast<IInterface*>(static_cast<ISupCacheFirst*>(made.get())));
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second, static_cast<ISupCacheSecond*>(made.get()));
        EXPECT_EQ(second->Second(), 40);
    };
    check();
    // The base that asks for its own interfaces, alone and inside the other class, in both orders.
    for (int order = 0; order < 2; ++order)
        for (int i = 0; i < 2; ++i) {
            if ((i == 0) == (order == 0)) {
                TRef<TSupCacheSelfAsker> alone(new TSupCacheSelfAsker);
                EXPECT_EQ(alone->askedWhileMade, alone->castWhileMade);
                EXPECT_EQ(alone->askedWhileMade, static_cast<ISupCacheSecond*>(alone.get()));
                SupCacheExpectAsDynamicCast(static_cast<ISupCacheFirst*>(alone.get()), "alone");
            } else {
                TRef<TSupCacheSelfAskerInside> inside(new TSupCacheSelfAskerInside);
                EXPECT_EQ(inside->askedWhileMade, inside->castWhileMade);
                EXPECT_EQ(inside->askedWhileMade, static_cast<ISupCacheSecond*>(inside.get()));
                SupCacheExpectAsDynamicCast(static_cast<ISupCacheFirst*>(inside.get()), "inside");
            }
        }
    std::thread other([] {
        TRef<TSupCacheLateSecond> madeFirst(new TSupCacheLateSecond);
        EXPECT_EQ(madeFirst->askedWhileMade, nullptr);
        EXPECT_EQ(SupportsCached<ISupCacheSecond>(madeFirst).get(),
                  static_cast<ISupCacheSecond*>(madeFirst.get()));
        TRef<TSupCacheLateSecond> madeAgain(new TSupCacheLateSecond);
        EXPECT_EQ(madeAgain->askedWhileMade, nullptr);
    });
    other.join();
}

} // namespace
} // namespace kestrova
