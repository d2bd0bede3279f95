/*
 * Keeps a process-wide list of installer functions, one per library name, and runs them in order
 * over the slots of a creators structure. Adding, removing and applying take the same mutex, so
 * they exclude each other.
 */
#include "core/standard_creators.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace kestrova {

namespace {

struct TDefaultCreators {
    std::mutex lock;
    std::vector<std::pair<std::string, TCreatorsInstaller>> installers;
};

TDefaultCreators& DefaultCreators() {
    // Built at the first call, so a library may register even during static initialisation.
    static TDefaultCreators creators;
    return creators;
}

} // namespace

void AddDefaultCreators(const std::string& iLibrary, TCreatorsInstaller iFill) {
    TDefaultCreators& defaults = DefaultCreators();
    std::lock_guard guard(defaults.lock);
    for (auto& [library, fill] : defaults.installers)
        if (library == iLibrary) {
            // Replaced in place, so the library keeps its position in the order.
            fill = std::move(iFill);
            return;
        }
    defaults.installers.emplace_back(iLibrary, std::move(iFill));
}

void RemoveDefaultCreators(const std::string& iLibrary) {
    TDefaultCreators& defaults = DefaultCreators();
    std::lock_guard guard(defaults.lock);
    std::erase_if(defaults.installers, [&](const auto& entry) { return entry.first == iLibrary; });
}

void ApplyDefaultCreators(TStandardCreators& iCreators) {
    TDefaultCreators& defaults = DefaultCreators();
    // Held while the installers run: one that adds or removes creators would block on this
    // non-recursive mutex.
    std::lock_guard guard(defaults.lock);
    for (const auto& entry : defaults.installers)
        entry.second(iCreators);
}

} // namespace kestrova
