#pragma once
// The floors the sound layer's benchmarks compare with, measured in the same run: a whole audio
// file decoded to interleaved float by libavformat, libavcodec and libswresample on the calling
// thread, with nothing of the sound layer between; and the command-line tools that make the
// benchmarks' audio files.

#include <functional>
#include <string>
#include <vector>

namespace kestrova::bench {

struct TBareDecodeResult {
    double seconds = 0.0; // audio decoded
    float peak = 0.0f;    // the samples are looked at, so that nothing is optimised away
};

// Raises std::runtime_error when the file cannot be opened or has no audio stream.
TBareDecodeResult BareFfmpegDecodeFile(const std::string& path);

// Runs a tool (sox, lame, flac, ...) with its output thrown away; raises std::runtime_error
// unless it ends with status 0.
void RunBenchTool(const std::vector<std::string>& argv);

// The CPU time of the whole process in seconds: decoders' read-ahead threads count too.
double ProcessCpuSeconds();

// A folder of files made once for the benchmarks, under the system's temporary folder: make
// fills it (paths from the folder given) on the first run, later runs find its "done" mark.
class TBenchFixtureFolder {
public:
    TBenchFixtureFolder(const std::string& name, const std::function<void(const TBenchFixtureFolder&)>& make);
    std::string File(const std::string& name) const { return m_folder + "/" + name; }
    const std::string& Path() const { return m_folder; }

private:
    std::string m_folder;
};

} // namespace kestrova::bench
