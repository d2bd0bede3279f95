#pragma once
// The world of the foreign playlist importers and the exported playlist format: the storage
// fixture with these filters registered, the checked-in fixtures, WAV files made by sox and a
// progress indicator a test scripts.

#include "playlist/storage/digas_playlist_importer.h"
#include "playlist/storage/kvpe_playlist_exporter.h"
#include "playlist/storage/kvpe_playlist_importer.h"
#include "playlist/storage/powergold_playlist_importer.h"
#include "playlist/storage/zillenbiller_playlist_importer.h"
#include "storage_fixture.h"

#include <deque>
#include <filesystem>
#include <functional>

namespace kestrova::test {

// Counts steps, cancels after a chosen number of them and answers failures from a script (skip
// when the script is used up); OnAnswer runs before each answer is given.
class TScriptedProgress final : public TRefCounted, public IProgressIndicator {
public:
    void StartProgress() override { ++starts; }
    void StopProgress() override { ++stops; }
    void SetMax(int32_t iValue) override { max = iValue; }
    void SetPosition(int32_t) override {}
    void StepIt() override {
        if (++steps == cancelAfterSteps)
            canceled = true;
    }
    void SetTitle(const std::string& iValue) override { title = iValue; }
    void SetCurrentItem(const std::string& iValue) override { currentItems.push_back(iValue); }
    TSkipRetryAbort SkipRetryAbort(const std::string& iMessage) override {
        messages.push_back(iMessage);
        TSkipRetryAbort answer = srtSkip;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        if (OnAnswer)
            OnAnswer(answer);
        return answer;
    }
    void Cancel() override { canceled = true; }
    bool WasCanceled() override { return canceled; }
    TRef<IProgressIndicator> CreateSubIndicator() override { return TRef<IProgressIndicator>(this); }

    int starts = 0, stops = 0, steps = 0, max = -1, cancelAfterSteps = -1;
    bool canceled = false;
    std::string title;
    std::vector<std::string> currentItems, messages;
    std::deque<TSkipRetryAbort> answers;
    std::function<void(TSkipRetryAbort)> OnAnswer;
};

class TForeignStorageFixture : public TStorageFixture {
protected:
    void SetUp() override {
        TStorageFixture::SetUp();
        config = MakeRef<TMemoryConfiguration>();
        instance->SetConfig(TRef<IConfiguration>(config.get()));
        factory->RegisterClass(IPlaylistImporter::IID,
                               TZillenbillerPlaylistImporter::FactoryClass(), 0);
    }
    void TearDown() override {
        databases = nullptr;
        TStorageFixture::TearDown();
    }

    // A checked-in fixture copied into the test folder, "@FOLDER@" replaced by that folder.
    std::string Fixture(const std::string& name, const std::string& as = "") {
        std::string text = ReadBytes(std::string(KESTROVA_TEST_DATA_DIR) +
                                     "/../fixtures/foreign/" + name);
        for (size_t at; (at = text.find("@FOLDER@")) != std::string::npos;)
            text.replace(at, 8, folder.Path());
        const std::string target = File(as.empty() ? name : as);
        WriteBytes(target, text);
        return target;
    }
    // A short WAV file made by sox, in a subfolder made when needed.
    bool MakeWav(const std::string& name, double seconds = 1) {
        std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
        return RunTool("sox -n -r 8000 -c 1 -b 16 " + ShellQuote(File(name)) + " trim 0 " +
                       std::to_string(seconds))
                   .exitCode == 0;
    }
    void MakeFile(const std::string& name, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(File(name)).parent_path());
        WriteBytes(File(name), bytes);
    }
    TRef<IPlaylistItem> FileItem(const std::string& name) {
        return TRef<IPlaylistItem>(factory->CreateFilePlaylistItem(name, {}).get());
    }

    TRef<TMemoryConfiguration> config;
};

} // namespace kestrova::test
