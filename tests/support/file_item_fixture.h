#pragma once
// The fixture of the file item and file-type handler tests (playlist and sound folders): a test
// instance with the real factory, the playlist creators, a real file manager and the standard
// file-type handlers; a temporary folder for the audio files the tests make with real tools.
// Header only: the tests that include it link the playlist library.

#include "core/factory.h"
#include "core/files/file_manager.h"
#include "playlist/cue_data/track_cue_data_item.h"
#include "playlist/file_playlist_item.h"
#include "playlist/file_types/audio_file_types_module.h"
#include "playlist/file_types/bass_file_type_handler.h"
#include "playlist/playlist_registration.h"
#include "support/test_files.h"
#include "support/test_instance.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace kestrova::test {

class TFileItemFixture : public ::testing::Test {
protected:
    void SetUp() override {
        instance = NewTestInstance();
        factory = std::make_unique<TFactory>(*instance);
        instance->SetFactory(factory.get());
        RegisterPlaylistCreators(*factory);
        instance->SetFileManager(TRef<IFileManager>(New<TFileManager>(Inst()).get()));
        factory->RegisterClass(ICueDataItem::IID, GetFactoryClass(TTrackCueDataItem::Class()), 0);
        New<TAudioFileTypesModule>(Inst())->Initialize();
        // The generic handler comes with the audio module, which these tests do not start.
        factory->RegisterClass(IFileTypeHandler::IID,
                               TBaseFileTypeHandler::FactoryClassOf<TBassFileTypeHandler>(), 0);
    }
    void TearDown() override {
        instance->ReleaseParts();
        EXPECT_TRUE(instance->WaitUntilSoleReference(5000)) << "an object still holds the instance";
        instance->SetFactory(nullptr);
    }

    TInstanceRef Inst() { return TInstanceRef(instance.get()); }
    TRef<TFilePlaylistItem> NewFileItem(const std::string& fileName) {
        auto item = New<TFilePlaylistItem>(Inst());
        item->SetFilename(fileName);
        return item;
    }
    std::string File(const std::string& name) const { return folder.File(name); }
    void SetImportOptions(std::initializer_list<TFileImportOption> options) {
        TFileImportOptions set;
        for (TFileImportOption option : options)
            set.Include(option);
        factory->SetFileImportOptions(set);
    }
    // Runs a shell command line; the test fails when it does not succeed.
    static std::string Run(const std::string& commandLine) {
        TToolResult result = RunTool(commandLine + " 2>/dev/null");
        EXPECT_EQ(result.exitCode, 0) << commandLine;
        return result.output;
    }
    static std::vector<std::string> Lines(const TRef<IStrings>& list) {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            lines.push_back(list->GetItem(i));
        return lines;
    }
    static bool HasLine(const TRef<IStrings>& list, const std::string& line) {
        return list->IndexOf(line) >= 0;
    }
    static int CountLines(const TRef<IStrings>& list, const std::string& line) {
        int count = 0;
        for (int32_t i = 0; i < list->GetCount(); ++i)
            count += list->GetItem(i) == line;
        return count;
    }

    TRef<TTestInstance> instance;
    std::unique_ptr<TFactory> factory;
    TTempFolder folder;
};

} // namespace kestrova::test
