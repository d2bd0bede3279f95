#pragma once
// The world of the folder and music-library database tests: a test instance on the manual clock
// whose factory is wired by the program's own module tables (item kinds and playlist filters by
// the core module, file-type handlers by the audio file types module, the two database kinds by
// the miscellaneous databases module), a real INI configuration, and a temporary folder for the
// audio files and library files the tests make with sox, lame and Python's plistlib.

#include "core/contracts/logger.h"
#include "core/contracts/playlist_item_kinds.h"
#include "core/core_module.h"
#include "core/files/file_manager.h"
#include "core/ini_file_configuration.h"
#include "core/standard_creators.h"
#include "core/strings_adapter.h"
#include "db/db_registration.h"
#include "db/misc/misc_databases_module.h"
#include "playlist/cue_data/track_cue_data_item.h"
#include "playlist/file_types/audio_file_types_module.h"
#include "playlist/file_types/bass_file_type_handler.h"
#include "playlist/playlist_registration.h"
#include "sound/sound_file_probe.h"
#include "support/instance_fixture.h"
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kestrova::test {

class TMiscDatabaseFixture : public TInstanceFixture {
protected:
    void RegisterCreators(TFactory& iFactory) override { RegisterPlaylistCreators(iFactory); }

    void SetUp() override {
        TInstanceFixture::SetUp();
        // The libraries make their classes known by name; the process-wide default creators
        // they install are not this test's business.
        RegisterPlaylistLibrary();
        RemoveDefaultCreators("playlist");
        RegisterDatabaseLibrary();
        RegisterSoundLibrary(); // the decoder reads durations and tags
        instance->SetConfig(TIniFileConfiguration::Create(m_configFolder.Path()));
        instance->SetFileManager(TRef<IFileManager>(New<TFileManager>(Inst()).get()));
        TRef<IStrings> extensions = TStringsAdapter::Create();
        for (const char* extension : {".mp3", ".flac", ".wav"})
            extensions->Add(extension);
        instance->SetSupportedFileExtensions(extensions);
        New<TCoreModule>(Inst())->Initialize();
        New<TAudioFileTypesModule>(Inst())->Initialize();
        New<TMiscDatabasesModule>(Inst())->Initialize();
        // What the audio engine's module registers, which these tests do not start.
        factory->RegisterClass(IFileTypeHandler::IID,
                               TBaseFileTypeHandler::FactoryClassOf<TBassFileTypeHandler>(), 0);
        factory->RegisterClass(ICueDataItem::IID, GetFactoryClass(TTrackCueDataItem::Class()), 0);
    }
    void TearDown() override {
        instance->ReleaseParts();
        SetAudioFileProbe(nullptr);
        TInstanceFixture::TearDown();
    }

    // A new database of that kind, made by the factory from its class ID.
    template <class T> TRef<T> NewDatabase(const std::string& classID) {
        for (const TRef<IFactoryClass>& databaseClass : factory->GetClasses(IDatabase::IID))
            if (databaseClass->GetClassID() == classID)
                return Supports<T>(databaseClass->CreateInstance(Inst()));
        ADD_FAILURE() << "no database class " << classID;
        return nullptr;
    }

    std::vector<std::string> LogLines(TLogCategory category) {
        std::vector<std::string> lines;
        for (const TRecordedLogEntry& entry : instance->Logger().Entries())
            if (entry.category == category)
                lines.push_back(entry.message);
        return lines;
    }
    size_t CountLogLines(TLogCategory category, const std::string& start) {
        size_t count = 0;
        for (const std::string& line : LogLines(category))
            count += line.starts_with(start) ? 1 : 0;
        return count;
    }
    // Runs a shell command line; the test fails when it does not succeed.
    static void RunOrFail(const std::string& commandLine) {
        TToolResult result = RunTool(commandLine + " 2>&1");
        ASSERT_EQ(result.exitCode, 0) << commandLine << "\n" << result.output;
    }
    // The text of the exception fn raises; "" when it raises none.
    template <class F> static std::string ErrorText(F&& fn) {
        try {
            fn();
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }

    TTempFolder m_configFolder;
};

} // namespace kestrova::test
