#pragma once
// Configured objects of the tests: they write what happens to them into a journal that outlives
// them, can be told to fail when started, and have one restart-critical setting ("Port").

#include "core/config_object.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrova::test {

class TJournal {
public:
    void Add(const std::string& entry) {
        std::lock_guard guard(m_lock);
        m_entries.push_back(entry);
    }
    std::vector<std::string> Entries() {
        std::lock_guard guard(m_lock);
        return m_entries;
    }
    void Clear() {
        std::lock_guard guard(m_lock);
        m_entries.clear();
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_entries;
};

class TTestRemote : public TConfigObject {
    KESTROVA_CLASS(TTestRemote)
public:
    using TConfigObject::TConfigObject;
    static std::string GetClassID() { return "TestRemote"; }
    static std::string GetClassDescription() { return "Test remote"; }

    void SetJournal(std::shared_ptr<TJournal> journal) { m_journal = std::move(journal); }
    void SetName(const std::string& name) { LockedSetString(m_name, name, cdCOGeneral); }
    std::string Name() { return LockedGetString(m_name); }
    void SetPort(int32_t port) { LockedSetInteger(m_port, port, cdCORestartCritical); }
    int32_t Port() { return LockedGetInteger(m_port); }
    void SetFailActivate(bool fail) { m_failActivate = fail; }

protected:
    void DoLoadConfig(S iCategory, S iSection) override;
    void DoSaveConfig(S iCategory, S iSection) override;
    void Activate() override;
    void Deactivate() override;
    std::string DoGetCaption() override {
        return m_name.empty() ? TConfigObject::DoGetCaption() : m_name;
    }

private:
    void Note(const std::string& what) {
        if (m_journal)
            m_journal->Add(what + " " + m_name);
    }

    std::shared_ptr<TJournal> m_journal;
    std::string m_name;
    int32_t m_port = 0;
    bool m_failActivate = false;
};

// A second class of the same category, so that a section without "Type" is ambiguous.
class TOtherTestRemote : public TTestRemote {
    KESTROVA_CLASS(TOtherTestRemote)
public:
    using TTestRemote::TTestRemote;
    static std::string GetClassID() { return "OtherRemote"; }
};

} // namespace kestrova::test
