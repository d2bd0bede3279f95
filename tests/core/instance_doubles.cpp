/*
 * Gives the instance doubles their behaviour around one shared journal, so entries written by
 * modules and config objects come out in the order the calls happened. Module makers run during
 * registration, each handed the instance the module will belong to.
 */
#include "instance_doubles.h"

#include "core/base_message.h"
#include "core/exceptions.h"
#include "core/ini_file_configuration.h"
#include "core/strings_adapter.h"

namespace kestrova::test {

// The static lives as long as the process, so entries of an earlier test stay until something
// removes them.
std::shared_ptr<TJournal> InstanceJournal() {
    static std::shared_ptr<TJournal> journal = std::make_shared<TJournal>();
    return journal;
}

TRef<IConfiguration> TTestInstanceData::CreateConfig() {
    return TIniFileConfiguration::Create(GetRootFolder() + "config");
}

void TTestInstanceData::RegisterModules() {
    for (const auto& make : m_moduleMakers)
        AddModule(make(Self()));
}

KESTROVA_CLASS_IMPL(TAlphaTestModule)
KESTROVA_CLASS_IMPL(TBetaTestModule)
KESTROVA_CLASS_IMPL(TFailingTestModule)

TRef<IStrings> TTestModuleBase::GetCommandList() {
    TRef<IStrings> words = TStringsAdapter::Create();
    for (const auto& word : m_words)
        words->Add(word);
    return words;
}

void TTestModuleBase::Initialize() {
    // The base goes first: if it throws, no "initialize" entry is written.
    TBaseModule::Initialize();
    InstanceJournal()->Add("initialize " + GetID());
}

void TTestModuleBase::Finalize() {
    InstanceJournal()->Add("finalize " + GetID());
    TBaseModule::Finalize();
}

void TFailingTestModule::Initialize() {
    // Throws before the base or the journal is reached, so this module leaves no "initialize"
    // entry.
    throw Exception("the module cannot start");
}

void TJournalledConfigObject::BeforeDestruction() {
    InstanceJournal()->Add("free " + Kind());
    TConfigObject::BeforeDestruction();
}

KESTROVA_CLASS_IMPL(TFakeRemote)
KESTROVA_CLASS_IMPL(TFakeLogInterface)
KESTROVA_CLASS_IMPL(TFakeDatabase)

void TFakeRemote::Send(const std::string& text) {
    PostToObservers(NewMessage("REMOTE_COMMAND", GetObjectID(), {TVariant(text)}));
}

} // namespace kestrova::test
