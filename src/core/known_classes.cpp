/*
 * Keeps a process-wide map from class names to maker functions behind a reader-writer lock, and
 * registers tables of classes through it. A name that is absent when the table is run is skipped
 * without an error, so makers have to be added before that.
 */
#include "core/known_classes.h"

#include <map>
#include <shared_mutex>

namespace kestrova {

namespace {

struct TRegistry {
    std::shared_mutex lock;
    std::map<std::string, TKnownClasses::TMaker, std::less<>> makers;
};

TRegistry& Registry() {
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static TRegistry registry;
    return registry;
}

} // namespace

void TKnownClasses::Add(const std::string& className, TMaker maker) {
    std::unique_lock guard(Registry().lock);
    Registry().makers[className] = std::move(maker);
}

void TKnownClasses::Remove(const std::string& className) {
    std::unique_lock guard(Registry().lock);
    Registry().makers.erase(className);
}

TRef<IFactoryClass> TKnownClasses::Create(const std::string& className) {
    TMaker maker;
    {
        std::shared_lock guard(Registry().lock);
        auto it = Registry().makers.find(className);
        if (it == Registry().makers.end())
            return nullptr;
        // Copied so that it stays usable after the lock is released, even if Remove erases the
        // entry meanwhile.
        maker = it->second;
    }
    return maker(); // outside the lock: a maker may itself look classes up
}

void RegisterKnownClasses(IFactory& iFactory, std::span<const TClassRegistration> iTable) {
    for (const TClassRegistration& entry : iTable)
        if (TRef<IFactoryClass> factoryClass = TKnownClasses::Create(entry.ClassName))
            iFactory.RegisterClass(entry.Category, factoryClass, 0);
}

} // namespace kestrova
