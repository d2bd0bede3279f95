#pragma once
// Class objects made known by name for a test: each is listed by the factory under its name and
// makes nothing. The names are forgotten again when the holder goes, so no test leaves them to
// the next one.

#include "core/factory_class_adapter.h"
#include "core/known_classes.h"
#include "core/ref_counted.h"

#include <string>
#include <utility>
#include <vector>

namespace kestrova::test {

class TNamedFactoryClass final : public TRefCounted, public IFactoryClass {
public:
    explicit TNamedFactoryClass(std::string name) : m_name(std::move(name)) {}
    std::string GetClassID() override { return m_name; }
    std::string GetClassDescription() override { return m_name; }
    std::string GetClassTypeDescription() override { return {}; }
    std::string GetClassCategory() override { return {}; }
    int32_t GetClassPriority() override { return 0; }
    void InitializeClass(const TInstanceRef&) override {}
    TRef<IInterface> CreateInstance(const TInstanceRef&) override { return nullptr; }
    TRef<IInterface> CreateInstanceWithParameters(const TInstanceRef&, const TVariantArray&) override {
        return nullptr;
    }

private:
    std::string m_name;
};

class TNamedKnownClasses {
public:
    TNamedKnownClasses() = default;
    TNamedKnownClasses(const TNamedKnownClasses&) = delete;
    TNamedKnownClasses& operator=(const TNamedKnownClasses&) = delete;
    ~TNamedKnownClasses() { Forget(); }

    // In the order given: the factory lists a table's classes in the table's order, whatever
    // order the names became known in.
    void Add(const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            TKnownClasses::Add(name, [name] { return TRef<IFactoryClass>(new TNamedFactoryClass(name)); });
            m_names.push_back(name);
        }
    }
    void Forget() {
        for (const std::string& name : m_names) TKnownClasses::Remove(name);
        m_names.clear();
    }

private:
    std::vector<std::string> m_names;
};

} // namespace kestrova::test
