#pragma once
// The fixture of the action tests: a test instance over a temporary root folder with a factory
// that makes the playout library's action lists and knows the test kinds of actions.

#include "core/core_module.h"
#include "core/factory.h"
#include "core/interface_cast.h"
#include "core/standard_creators.h"
#include "playout/playout_registration.h"
#include "support/test_files.h"
#include "support/test_instance.h"
#include "test_actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace kestrova::test {

class ActionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TActionJournal::Clear();
        instance = NewTestInstance();
        instance->SetRootFolder(folder.Path());
        std::filesystem::create_directory(folder.File("config"));
        factory = std::make_unique<TFactory>(*instance);
        RegisterPlayoutCreators(*factory);
        RegisterTestActions(*factory);
        instance->SetFactory(factory.get());
    }
    void TearDown() override {
        TActionJournal::Clear();
        instance->ReleaseParts();
        instance->SetFactory(nullptr);
        factory.reset();
        EXPECT_TRUE(instance->WaitUntilSoleReference());
    }

    TInstanceRef Ref() { return TInstanceRef(instance.get()); }
    template <class T = TTestCountAction> TRef<T> NewAction(const std::string& title = {}) {
        TRef<T> action = New<T>(Ref());
        action->SetTitle(title);
        return action;
    }
    TRef<IActionList> NewList(const std::vector<TRef<IAction>>& actions = {}) {
        TRef<IActionList> list = factory->CreateActionList();
        for (const auto& action : actions)
            list->Add(action);
        return list;
    }
    std::vector<TRecordedLogEntry> Log() { return instance->Logger().Entries(); }

    TTempFolder folder;
    TRef<TTestInstance> instance;
    std::unique_ptr<TFactory> factory;
};

// The same with the kinds the program knows: made known by the playout library and registered by
// the core module from its table, as the program's start-up registers them.
class RegisteredActionsFixture : public ActionFixture {
protected:
    void SetUp() override {
        ActionFixture::SetUp();
        RegisterPlayoutLibrary();
        New<TCoreModule>(Ref())->Initialize();
    }
    void TearDown() override {
        ActionFixture::TearDown();
        RemoveDefaultCreators("playout");
    }

    // The action the factory makes for a class ID, as a list loading a file makes it.
    TRef<IAction> MakeKind(const std::string& classID) {
        for (const TRef<IFactoryClass>& kind : factory->GetClasses(IAction::IID))
            if (kind->GetClassID() == classID)
                return Supports<IAction>(kind->CreateInstance(Ref()));
        ADD_FAILURE() << "the factory has no action " << classID;
        return nullptr;
    }
};

} // namespace kestrova::test
