/*
 * Runs an outside program, or writes a WAV file, from the samples a DSP takes on the thread that
 * reads the channel. A detached watcher thread for the encoder collects the program's output and
 * error text and notices its end. The table holds a shared reference under the handle; the DSP's
 * token and the watcher hold their own, so an encoder can outlive its handle. Stopping refuses
 * samples first, then removes the DSP, closes the input, waits for the watcher and lastly drops
 * the output.
 */
#include "sound/encode/encode.h"

#include "sound/internal/channel.h"
#include "sound/internal/encoder_output.h"
#include "sound/internal/handle_table.h"
#include "sound/internal/last_error.h"

#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kestrova::sound {

namespace {

using internal::Fail;
using internal::Succeed;

// The DSP of an encoder runs after every other one of its channel.
constexpr int32_t kEncoderDSPPriority = std::numeric_limits<int32_t>::min();
// How long a stopped program may take to finish its file before it is killed.
constexpr auto kEncoderStopGrace = std::chrono::seconds(5);
// Lines of standard error kept for error texts.
constexpr size_t kEncoderErrorLines = 8;
// What a program without a procedure may write before an output is attached: many seconds of
// any stream the casts send.
constexpr size_t kEncoderEarlyOutputBytes = 512 * 1024;

// Made on first use and never destroyed, as is the handler below, because a detached watcher can
// still log while the process exits.
std::mutex& EncoderLogLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
std::function<void(const std::string&)>& EncoderLogHandler() {
    static auto* handler = new std::function<void(const std::string&)>;
    return *handler;
}
// The handler runs with the lock held, so it must not call Encode_SetLogHandler itself; in return,
// once a handler has been replaced, no call of the old one is still running.
void EncoderLog(const std::string& text) {
    std::lock_guard guard(EncoderLogLock());
    if (EncoderLogHandler()) EncoderLogHandler()(text);
}

// Setting -1 makes a second close harmless and also takes the descriptor out of the watcher's
// poll, which skips negative entries.
void CloseDescriptor(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A write to a pipe whose reader is gone raises SIGPIPE in the writing thread; it is blocked
// there for the write and taken back if the write raised it, so only EPIPE is seen.
bool WriteAllNoSigpipe(int fd, const uint8_t* data, size_t length) {
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    sigset_t pending;
    sigpending(&pending);
    // A SIGPIPE that was already pending belongs to someone else and must stay pending, so it is
    // noted before the write can add one.
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    bool ok = true;
    while (length > 0) {
        // A pipe may take only part of the block; the loop goes on from there and blocks while the
        // pipe is full, which is what paces the feeding thread.
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    if (!ok && errno == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        // The zero time-out only collects a signal that is there. With SIGPIPE ignored by the
        // process none was raised, and a wait without a limit would hang.
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    // Must come after the signal was collected, or it would be delivered here. The old mask is
    // restored, not just SIGPIPE unblocked, since the caller may have had it blocked.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

void PutLE16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}
void PutLE32(std::vector<uint8_t>& out, uint32_t value) {
    PutLE16(out, value & 0xFFFF);
    PutLE16(out, value >> 16);
}

// The header a program reading WAV gets before the samples; its length is unknown, so the sizes
// are the largest there are and the program reads to the end of its input.
std::vector<uint8_t> EncoderWaveHeader(uint32_t rate, uint32_t channels, bool pcm16) {
    // For 44100 Hz, two channels and 16 bits the fields are: format 1, 2 channels, rate 44100,
    // 176400 bytes a second, 4 bytes a frame, 16 bits. Float samples get format 3 and 32 bits. All
    // of it comes to 44 bytes.
    std::vector<uint8_t> h;
    h.reserve(44);
    const uint32_t bytesPerSample = pcm16 ? 2 : 4;
    // Byte by byte: GCC 12 at -O1 takes a range insert of four bytes here for an overflow.
    const auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) h.push_back(static_cast<uint8_t>(t[i]));
    };
    tag("RIFF");
    PutLE32(h, 0xFFFFFFFFu);
    tag("WAVE");
    tag("fmt ");
    PutLE32(h, 16);
    PutLE16(h, pcm16 ? 1 : 3);
    PutLE16(h, channels);
    PutLE32(h, rate);
    PutLE32(h, rate * channels * bytesPerSample);
    PutLE16(h, channels * bytesPerSample);
    PutLE16(h, bytesPerSample * 8);
    tag("data");
    // The RIFF size counts the 36 header bytes after it as well as the samples, so the data size
    // is 36 less and the two agree.
    PutLE32(h, 0xFFFFFFFFu - 36);
    return h;
}

// Three kinds of thread meet here: the one that reads the channel (FeedSamples), the watcher
// (Watch), and callers of the Encode_ functions. m_feedLock may be held through a write that
// blocks, and m_stateLock is taken inside it at the limit, so never take m_feedLock while holding
// m_stateLock.
class TEncoder : public std::enable_shared_from_this<TEncoder> {
public:
    TEncoder(HENCODE handle, HSTREAM channel, uint32_t flags, uint32_t chans, ENCODEPROC proc, void* user,
             uint64_t limit)
        : m_handle(handle), m_channel(channel), m_flags(flags), m_chans(chans), m_proc(proc), m_user(user),
          m_limit(limit) {}
    // Runs when the last shared reference goes. The wake pipe is closed nowhere else once the
    // program runs, so Wake may be called by anyone who still holds the encoder.
    ~TEncoder() {
        CloseDescriptor(m_stdin);
        CloseDescriptor(m_stdout);
        CloseDescriptor(m_stderr);
        CloseDescriptor(m_pidfd);
        CloseDescriptor(m_wakeRead);
        CloseDescriptor(m_wakeWrite);
        if (m_file) sf_close(m_file);
    }

    HENCODE Handle() const { return m_handle; }
    bool IsFile() const { return (m_flags & ENCODE_PCM) != 0; }
    bool AutoFree() const { return (m_flags & ENCODE_AUTOFREE) != 0; }
    bool Sixteen() const { return (m_flags & ENCODE_FP_16BIT) != 0; }

    // 0 or the error code.
    int32_t OpenFile(const std::string& fileName, uint32_t rate) {
        SF_INFO info{};
        info.samplerate = static_cast<int>(rate);
        info.channels = static_cast<int>(m_chans);
        info.format = SF_FORMAT_WAV | (Sixteen() ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
        // The library puts the final sizes into the WAV header when the file is closed, so the
        // file is complete only after CloseInputLocked.
        m_file = sf_open(fileName.c_str(), SFM_WRITE, &info);
        return m_file ? 0 : ERROR_CREATE;
    }

    // 0 or the error code.
    int32_t StartProgram(const std::vector<std::string>& arguments, uint32_t rate) {
        // All start at -1 so that closeAll can run after any step that fails and closes just what
        // was opened.
        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, wake[2] = {-1, -1};
        const auto closeAll = [&] {
            for (int* p : {in, out, err, wake}) {
                CloseDescriptor(p[0]);
                CloseDescriptor(p[1]);
            }
        };
        // Close-on-exec from the start: another thread starting a program at this moment must not
        // pass on the write end of our input pipe, or this program would never see the end of its
        // input.
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 ||
            ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
            closeAll();
            return ERROR_MEM;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The copies made by dup2 lack the close-on-exec flag, so these three alone stay open in
        // the program.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // Nothing of ours leaks into the program: sockets, database files, other pipes.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // A started program inherits blocked and ignored signals. It gets an empty mask and the
        // default SIGPIPE, whatever the calling thread or the process has set.
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        // The program's ends must go from this process: our copy of the output's write end would
        // keep reads from seeing the end, and our copy of the input's read end would keep writes
        // from failing with EPIPE.
        CloseDescriptor(in[0]);
        CloseDescriptor(out[1]);
        CloseDescriptor(err[1]);
        if (error != 0) {
            closeAll();
            return error == ENOENT || error == EACCES || error == ENOEXEC || error == ENOTDIR ? ERROR_FILEOPEN
                                                                                            : ERROR_UNKNOWN;
        }
        m_pid = pid;
        m_stdin = in[1];
        m_stdout = out[0];
        m_stderr = err[0];
        m_wakeRead = wake[0];
        m_wakeWrite = wake[1];
        // The descriptor turns readable when the program ends, so one poll can wait for that and
        // the pipes together. If it cannot be opened it stays -1 and the watcher asks every 100
        // ms. Only the two output pipes are made non-blocking; the input must block to pace the
        // feeding.
        m_pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        ::fcntl(m_stdout, F_SETFL, ::fcntl(m_stdout, F_GETFL) | O_NONBLOCK);
        ::fcntl(m_stderr, F_SETFL, ::fcntl(m_stderr, F_GETFL) | O_NONBLOCK);
        // Kept until the first samples are written, so a program that is given no samples gets no
        // header either.
        if ((m_flags & ENCODE_NOHEAD) == 0) m_pendingHeader = EncoderWaveHeader(rate, m_chans, Sixteen());
        return 0;
    }

    void StartWatcher() {
        // The thread's own reference keeps the encoder alive until Watch returns, even when the
        // handle has been taken out of the table meanwhile.
        std::thread watcher([self = shared_from_this()] { self->Watch(); });
        // Named for itself, not after the thread that started the program.
        pthread_setname_np(watcher.native_handle(), "EncoderOutput");
        watcher.detach();
    }

    // The channel's DSP: the samples after every other DSP, in the encoder's format.
    static void Feed(HDSP, HSTREAM, void* buffer, uint32_t length, void* user) {
        // The length is in bytes: 4096 are 1024 samples over all channels. The raw pointer is
        // valid because the token in the DSP chain holds a reference; the buffer is only read, so
        // the channel's sound is unchanged.
        static_cast<TEncoder*>(user)->FeedSamples(static_cast<const float*>(buffer), length / sizeof(float));
    }

    uint32_t IsActive() {
        if (!m_taking.load(std::memory_order_acquire)) return ACTIVE_STOPPED;
        std::lock_guard guard(m_outputLock);
        return m_output && m_output->Failed() ? ACTIVE_STOPPED : ACTIVE_PLAYING;
    }

    // The early output goes out under the same lock that HandOutput takes, so no newer block can
    // overtake it. A write that fails here still returns true; the failure shows in IsActive.
    bool AttachOutput(std::shared_ptr<internal::TEncoderOutput> output) {
        std::lock_guard guard(m_outputLock);
        if (m_output) return false;
        m_output = std::move(output);
        if (!m_early.empty() && !m_output->Write(m_early.data(), m_early.size())) OutputFailed();
        m_early.clear();
        m_early.shrink_to_fit();
        return true;
    }
    std::shared_ptr<internal::TEncoderOutput> Output() {
        std::lock_guard guard(m_outputLock);
        return m_output;
    }
    // Lets the output go (its sender ends) once nothing more can reach it.
    void DropOutput() {
        std::shared_ptr<internal::TEncoderOutput> output;
        {
            std::lock_guard guard(m_outputLock);
            output.swap(m_output);
        }
    }

    void SetNotify(ENCODENOTIFYPROC proc, void* user) {
        std::lock_guard guard(m_stateLock);
        m_notify = proc;
        m_notifyUser = user;
    }

    std::string ErrorText() {
        std::lock_guard guard(m_stateLock);
        std::string text;
        for (const std::string& line : m_errorLines) text += (text.empty() ? "" : "\n") + line;
        return text;
    }

    void SetDSP(HDSP dsp) { m_dsp.store(dsp, std::memory_order_release); }
    HDSP DSP() const { return m_dsp.load(std::memory_order_acquire); }
    HSTREAM Channel() const { return m_channel; }

    // The channel will never call the DSP again (it was removed, or the channel is gone).
    void InputGone() {
        {
            std::lock_guard guard(m_stateLock);
            m_inputGone = true;
        }
        Wake();
    }

    // Encode_Stop, first step: nothing more is taken, and a program that has not ended 5 s from
    // now is killed (which also frees a read blocked in a write to it).
    void BeginStop() {
        // m_feedLock is deliberately not taken: a feeding thread may hold it while blocked in a
        // write to a program that reads nothing, and only the watcher's kill would free it.
        m_taking.store(false, std::memory_order_release);
        {
            std::lock_guard guard(m_stateLock);
            m_stopped = true;
        }
        Wake();
    }

    // Encode_Stop, once the DSP was taken out: closes the input and waits for the program.
    void FinishStop() {
        CloseInput();
        Wake();
        std::unique_lock guard(m_stateLock);
        // m_finished is set by this very thread after the procedure has returned, so waiting for
        // it here would never end.
        if (m_watcherThread == std::this_thread::get_id()) return; // a notify procedure stops it
        m_stateChanged.wait(guard, [&] { return m_finished; });
    }

    // Wakes the watcher at once when the program had to be killed or stopped.
    void Wake() {
        // Both ways of waiting are served: the byte ends the poll of WatchProgram, the condition
        // wakes a file's watcher and FinishStop. The pipe does not block; when it is full, a
        // wake-up is waiting in it already. Set the state before calling this.
        if (m_wakeWrite >= 0) {
            const uint8_t byte = 1;
            [[maybe_unused]] const ssize_t n = ::write(m_wakeWrite, &byte, 1);
        }
        m_stateChanged.notify_all();
    }

private:
    void FeedSamples(const float* samples, size_t count) {
        if (!m_taking.load(std::memory_order_acquire)) return;
        std::lock_guard guard(m_feedLock);
        // The input may have been closed between the check above and getting the lock.
        if (m_inputClosed) return;
        const size_t sampleBytes = Sixteen() ? 2 : 4;
        // Whole frames only: 7 samples of a stereo channel become 6.
        size_t take = count - count % m_chans;
        bool atLimit = false;
        if (m_limit > 0) {
            // Room is counted in samples. With a limit of 1000 bytes in 16-bit stereo and 800
            // written, 100 samples fit; a block of 480 is cut to 100 and ends the input. A block
            // that fills the limit exactly ends it at once too, not at the next read.
            const uint64_t room = (m_limit - m_written) / sampleBytes;
            if (room <= take) {
                take = static_cast<size_t>(room);
                take -= take % m_chans;
                atLimit = true;
            }
        }
        bool ok = true;
        if (take > 0) ok = WriteSamples(samples, take);
        m_written += take * sampleBytes;
        if (!ok) {
            // The program is gone (EPIPE) or the file cannot be written: nothing more is taken.
            m_taking.store(false, std::memory_order_release);
            CloseInputLocked();
            Wake();
            return;
        }
        if (atLimit) {
            m_taking.store(false, std::memory_order_release);
            {
                // Set before Wake, so that a file's watcher finds it and counts the end as one to
                // be notified.
                std::lock_guard state(m_stateLock);
                m_limitReached = true;
            }
            CloseInputLocked();
            Wake();
        }
    }

    // False when anything less than the whole count was written. The count must be whole frames,
    // since the library's item calls take only multiples of the channel count. The WAV header is
    // not part of m_written, so it does not use up the limit.
    bool WriteSamples(const float* samples, size_t count) {
        if (IsFile()) {
            if (!Sixteen()) return sf_write_float(m_file, samples, static_cast<sf_count_t>(count)) == static_cast<sf_count_t>(count);
            Convert16(samples, count);
            return sf_write_short(m_file, m_shorts.data(), static_cast<sf_count_t>(count)) == static_cast<sf_count_t>(count);
        }
        if (!m_pendingHeader.empty()) {
            if (!WriteAllNoSigpipe(m_stdin, m_pendingHeader.data(), m_pendingHeader.size())) return false;
            m_pendingHeader.clear();
        }
        if (!Sixteen())
            return WriteAllNoSigpipe(m_stdin, reinterpret_cast<const uint8_t*>(samples), count * sizeof(float));
        Convert16(samples, count);
        return WriteAllNoSigpipe(m_stdin, reinterpret_cast<const uint8_t*>(m_shorts.data()), count * 2);
    }

    void Convert16(const float* samples, size_t count) {
        if (m_shorts.size() < count) m_shorts.resize(count);
        for (size_t i = 0; i < count; ++i) {
            // 0.5 becomes 16384 and -1.0 becomes -32768, while 1.0 gives 32768 and is clipped to
            // 32767. The clipping is done in float, before the cast, because casting a value
            // outside the 16-bit range is undefined.
            const float scaled = std::nearbyint(samples[i] * 32768.0f);
            m_shorts[i] = static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
        }
    }

    void CloseInput() {
        std::lock_guard guard(m_feedLock);
        CloseInputLocked();
    }
    void CloseInputLocked() {
        // Reached from the feeding thread, the watcher and Encode_Stop, in any order; the first
        // one closes. For a program this is the end of its standard input, its sign to finish.
        if (m_inputClosed) return;
        m_inputClosed = true;
        CloseDescriptor(m_stdin);
        if (m_file) sf_close(m_file);
        m_file = nullptr;
    }

    void Watch() {
        {
            std::lock_guard guard(m_stateLock);
            m_watcherThread = std::this_thread::get_id();
        }
        bool byItself;
        if (IsFile()) {
            std::unique_lock guard(m_stateLock);
            // A file has no program to watch, so this thread just waits for an end. Only the limit
            // leads to a notification; a freed channel or a stop does not.
            m_stateChanged.wait(guard, [&] { return m_limitReached || m_inputGone || m_stopped; });
            byItself = m_limitReached && !m_stopped;
        } else {
            WatchProgram();
            std::lock_guard guard(m_stateLock);
            // Any end without Encode_Stop counts, including that of a program whose channel was
            // freed.
            byItself = !m_stopped;
        }
        m_taking.store(false, std::memory_order_release);
        bool inputGone;
        {
            std::lock_guard guard(m_stateLock);
            inputGone = m_inputGone;
        }
        if (inputGone) CloseInput(); // the channel was freed: the file is finished
        if (byItself) {
            ENCODENOTIFYPROC notify;
            void* user;
            {
                // Copied out so the procedure runs without the lock; it may then call
                // Encode_SetNotify, Encode_GetErrorText or Encode_Stop, which take it.
                std::lock_guard guard(m_stateLock);
                notify = m_notify;
                user = m_notifyUser;
            }
            if (notify) notify(m_handle, ENCODE_NOTIFY_ENCODER, user);
        }
        // Comes after the notification, so an Encode_Stop on another thread returns only when the
        // procedure is done.
        Finished();
    }

    // Loops until the program has ended, emptying both pipes on each round so that the program
    // never stalls on its output while the feeding thread waits for it to read. Only on leaving is
    // the process reaped and the input closed.
    void WatchProgram() {
        std::optional<std::chrono::steady_clock::time_point> killAt;
        bool killed = false;
        std::vector<uint8_t> buffer(65536);
        std::string errorLine;
        while (true) {
            bool inputGone;
            {
                std::lock_guard guard(m_stateLock);
                inputGone = m_inputGone;
                // The grace runs from the first round that sees the stop or the lost channel and
                // is not extended. Reaching the limit sets none: the program may then take as long
                // as it needs.
                if ((m_stopped || inputGone) && !killAt) killAt = std::chrono::steady_clock::now() + kEncoderStopGrace;
            }
            // No read can be writing any more: the DSP is out of every chain.
            if (inputGone) CloseInput();
            if (killAt && !killed && std::chrono::steady_clock::now() >= *killAt) {
                ::kill(m_pid, SIGKILL);
                killed = true;
                EncoderLog("Encoder process " + std::to_string(m_pid) + " did not end within 5 s of its input's end and was killed");
            }
            pollfd fds[4] = {{m_wakeRead, POLLIN, 0}, {m_stdout, POLLIN, 0}, {m_stderr, POLLIN, 0}, {m_pidfd, POLLIN, 0}};
            // Without a process descriptor the end of the program wakes nobody, hence the 100 ms
            // rounds. During the grace the wait lasts until the kill is due; the cast drops
            // fractions, so 1 ms is added: 4999.6 ms left give 5000, not an early wake-up.
            int timeout = m_pidfd < 0 ? 100 : -1;
            if (killAt && !killed)
                timeout = static_cast<int>(std::max<int64_t>(
                    1, std::chrono::duration_cast<std::chrono::milliseconds>(*killAt - std::chrono::steady_clock::now()).count() + 1));
            const int ready = ::poll(fds, 4, timeout);
            if (ready < 0 && errno != EINTR) break;
            if (fds[0].revents != 0) {
                uint8_t drain[64];
                // Several wake-ups may have gathered; all are taken, or the next poll would return
                // at once.
                while (::read(m_wakeRead, drain, sizeof drain) > 0) {
                }
            }
            ReadOutput(buffer);
            ReadErrors(errorLine);
            bool exited = fds[3].revents != 0;
            if (m_pidfd < 0 || killed) {
                int status = 0;
                // Reaps the process if it has ended, and m_pid = -1 then keeps the wait after the
                // loop from asking again. On the other path the process descriptor only tells of
                // the end, and the reaping is left to that wait.
                exited = ::waitpid(m_pid, &status, WNOHANG) == m_pid;
                if (exited) m_pid = -1;
            }
            if (exited || (m_stdout < 0 && m_stderr < 0 && killed)) break;
        }
        // What the program wrote before it ended is still in the pipes.
        ReadOutput(buffer);
        ReadErrors(errorLine);
        if (!errorLine.empty()) KeepErrorLine(errorLine);
        if (m_pid > 0) {
            int status = 0;
            while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
            }
            m_pid = -1;
        }
        CloseInput();
    }

    // Reads until the pipe is empty (EAGAIN) or ended. Being non-blocking, it also returns after
    // the program's end when some child of the program still holds the pipe open. The procedure is
    // called here with no lock held.
    void ReadOutput(std::vector<uint8_t>& buffer) {
        while (m_stdout >= 0) {
            const ssize_t n = ::read(m_stdout, buffer.data(), buffer.size());
            if (n > 0) {
                if (m_proc)
                    m_proc(m_handle, m_channel, buffer.data(), static_cast<uint32_t>(n), m_user);
                else
                    HandOutput(buffer.data(), static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EINTR)) continue;
            if (n < 0 && errno == EAGAIN) return;
            CloseDescriptor(m_stdout);
        }
    }

    // The line is the caller's because a read can end in the middle of one. A carriage return ends
    // a line too, so progress displays count as lines; the empty one in CR LF is skipped. Past
    // 1024 bytes the rest of a line is dropped.
    void ReadErrors(std::string& line) {
        char buffer[4096];
        while (m_stderr >= 0) {
            const ssize_t n = ::read(m_stderr, buffer, sizeof buffer);
            if (n > 0) {
                for (ssize_t i = 0; i < n; ++i) {
                    if (buffer[i] == '\n' || buffer[i] == '\r') {
                        if (!line.empty()) KeepErrorLine(line);
                        line.clear();
                    } else if (line.size() < 1024) {
                        line += buffer[i];
                    }
                }
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return;
            CloseDescriptor(m_stderr);
        }
    }

    // Output of a program without a procedure: to the attached output, else kept for it. Once the
    // output failed, what the program still writes is read and dropped, so it never blocks.
    void HandOutput(const uint8_t* data, size_t size) {
        std::lock_guard guard(m_outputLock);
        if (m_outputFailed) return;
        if (!m_output) {
            // With 500000 of the 524288 bytes used, 24288 still fit; the rest of the block and all
            // later ones are dropped until an output is attached.
            const size_t room = kEncoderEarlyOutputBytes - std::min(kEncoderEarlyOutputBytes, m_early.size());
            m_early.insert(m_early.end(), data, data + std::min(room, size));
            return;
        }
        if (!m_output->Write(data, size)) OutputFailed();
    }
    void OutputFailed() {
        // Both callers hold m_outputLock. Clearing m_taking makes Encode_IsActive report the end
        // and stops the feeding, though the input stays open until the encoder is stopped or its
        // channel freed.
        m_outputFailed = true;
        m_taking.store(false, std::memory_order_release);
    }

    void KeepErrorLine(const std::string& line) {
        std::lock_guard guard(m_stateLock);
        m_errorLines.push_back(line);
        while (m_errorLines.size() > kEncoderErrorLines) m_errorLines.pop_front();
    }

    void Finished() {
        std::lock_guard guard(m_stateLock);
        m_finished = true;
        m_stateChanged.notify_all();
    }

    const HENCODE m_handle;
    const HSTREAM m_channel;
    const uint32_t m_flags;
    const uint32_t m_chans;
    const ENCODEPROC m_proc;
    void* const m_user;
    const uint64_t m_limit;
    std::atomic<HDSP> m_dsp{0};

    // Feeding: the DSP's thread, and whoever closes the input.
    std::mutex m_feedLock;
    // m_feedLock guards this and the fields down to m_file; m_taking is atomic so that it can be
    // read without waiting for a blocked write.
    bool m_inputClosed = false;
    // Bytes of samples in the encoder's format, without the header; with a limit set it never
    // passes it, so the subtraction in FeedSamples cannot wrap.
    uint64_t m_written = 0;
    std::vector<int16_t> m_shorts;
    std::vector<uint8_t> m_pendingHeader;
    int m_stdin = -1;
    SNDFILE* m_file = nullptr;
    // Goes from true to false once and never back.
    std::atomic<bool> m_taking{true};

    // The watcher's own.
    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;

    // Guards the three fields below and is held while the output's Write runs, so an output should
    // queue the data rather than wait for a server.
    std::mutex m_outputLock;
    std::shared_ptr<internal::TEncoderOutput> m_output;
    std::vector<uint8_t> m_early;
    bool m_outputFailed = false;

    // Guards all the fields below; m_stateChanged is waited on with it.
    std::mutex m_stateLock;
    std::condition_variable m_stateChanged;
    bool m_limitReached = false;
    bool m_inputGone = false;
    bool m_stopped = false;
    bool m_finished = false;
    std::thread::id m_watcherThread;
    ENCODENOTIFYPROC m_notify = nullptr;
    void* m_notifyUser = nullptr;
    std::deque<std::string> m_errorLines;
};

// Held by the channel's DSP chain: goes when no chain of the channel can run the DSP any more.
struct TEncoderInputToken {
    // Not copyable, because each destruction reports the input as gone.
    explicit TEncoderInputToken(std::shared_ptr<TEncoder> iEncoder) : encoder(std::move(iEncoder)) {}
    TEncoderInputToken(const TEncoderInputToken&) = delete;
    TEncoderInputToken& operator=(const TEncoderInputToken&) = delete;
    ~TEncoderInputToken();
    std::shared_ptr<TEncoder> encoder;
};

struct TEncoderTable {
    std::mutex lock;
    std::map<HENCODE, std::shared_ptr<TEncoder>> encoders;
    HENCODE last = 0;
};
TEncoderTable& Encoders() {
    static auto* table = new TEncoderTable; // encoder threads may outlive static destruction
    return *table;
}

std::shared_ptr<TEncoder> FindEncoder(HENCODE handle) {
    TEncoderTable& table = Encoders();
    std::lock_guard guard(table.lock);
    auto at = table.encoders.find(handle);
    return at == table.encoders.end() ? nullptr : at->second;
}

// Finding and removing under one lock lets just one of two simultaneous stops have the encoder;
// the other gets the unknown-handle error.
std::shared_ptr<TEncoder> TakeEncoder(HENCODE handle) {
    TEncoderTable& table = Encoders();
    std::lock_guard guard(table.lock);
    auto at = table.encoders.find(handle);
    if (at == table.encoders.end()) return nullptr;
    std::shared_ptr<TEncoder> encoder = std::move(at->second);
    table.encoders.erase(at);
    return encoder;
}

TEncoderInputToken::~TEncoderInputToken() {
    // The watcher closes the input on this, so the program can finish even if nobody calls
    // Encode_Stop. Without ENCODE_AUTOFREE the handle stays in the table until that call. The
    // token's own reference lasts past the erase, so the encoder is not destroyed under the
    // table's lock.
    encoder->InputGone();
    // Freed with its channel: the encoder goes once its program has finished.
    if (encoder->AutoFree()) {
        TEncoderTable& table = Encoders();
        std::lock_guard guard(table.lock);
        table.encoders.erase(encoder->Handle());
    }
}

} // namespace

HENCODE Encode_StartLimit(HSTREAM channel, const TEncodeCommand& command, uint32_t flags, ENCODEPROC proc,
                          void* user, uint64_t limit) {
    std::shared_ptr<internal::TChannel> source = internal::FindHandle(channel);
    if (!source) return Fail(ERROR_HANDLE, HENCODE{0});
    // The write blocks the thread that reads: never an output's.
    if (!source->IsDecoding()) return Fail(ERROR_ILLPARAM, HENCODE{0});
    const bool file = (flags & ENCODE_PCM) != 0;
    if (file ? command.text.empty() : command.arguments.empty() || command.arguments[0].empty())
        return Fail(ERROR_ILLPARAM, HENCODE{0});
    HENCODE handle;
    {
        TEncoderTable& table = Encoders();
        std::lock_guard guard(table.lock);
        // Counted up first, so numbering starts at 1 and 0 stays the failure value. The number is
        // taken before the start because the encoder passes it to its procedures; a failed start
        // uses it up.
        handle = ++table.last;
    }
    auto encoder = std::make_shared<TEncoder>(handle, channel, flags, source->Channels(), proc, user, limit);
    const int32_t error =
        file ? encoder->OpenFile(command.text, source->SampleRate()) : encoder->StartProgram(command.arguments, source->SampleRate());
    if (error != 0) return Fail(error, HENCODE{0});
    {
        TEncoderTable& table = Encoders();
        std::lock_guard guard(table.lock);
        // The order matters: the handle must be known before the watcher can pass it to a
        // procedure, and the watcher must be reading before samples arrive, or a program blocked
        // on its output would block the feeding as well.
        table.encoders.emplace(handle, encoder);
    }
    encoder->StartWatcher();
    auto token = std::make_shared<TEncoderInputToken>(encoder);
    encoder->SetDSP(source->AddDSP(&TEncoder::Feed, encoder.get(), kEncoderDSPPriority, std::move(token)));
    return Succeed(handle);
}

HENCODE Encode_Start(HSTREAM channel, const TEncodeCommand& command, uint32_t flags, ENCODEPROC proc, void* user) {
    return Encode_StartLimit(channel, command, flags, proc, user, 0);
}

bool Encode_Stop(HENCODE handle) {
    std::shared_ptr<TEncoder> encoder = TakeEncoder(handle);
    if (!encoder) return Fail(ERROR_HANDLE, false);
    // Out of the chain first: once the removal returns, no read is writing to the program.
    encoder->BeginStop();
    if (std::shared_ptr<internal::TChannel> channel = internal::FindHandle(encoder->Channel()))
        channel->RemoveDSP(encoder->DSP());
    // Before the output is dropped, so that what the program writes while finishing can still
    // reach it.
    encoder->FinishStop();
    encoder->DropOutput();
    return Succeed(true);
}

uint32_t Encode_IsActive(HENCODE handle) {
    std::shared_ptr<TEncoder> encoder = FindEncoder(handle);
    if (!encoder) return Fail(ERROR_HANDLE, ACTIVE_STOPPED);
    return Succeed(encoder->IsActive());
}

bool Encode_SetNotify(HENCODE handle, ENCODENOTIFYPROC proc, void* user) {
    std::shared_ptr<TEncoder> encoder = FindEncoder(handle);
    if (!encoder) return Fail(ERROR_HANDLE, false);
    encoder->SetNotify(proc, user);
    return Succeed(true);
}

// Ask before Encode_Stop: afterwards the handle is unknown and the text is empty.
std::string Encode_GetErrorText(HENCODE handle) {
    std::shared_ptr<TEncoder> encoder = FindEncoder(handle);
    if (!encoder) return Fail(ERROR_HANDLE, std::string());
    return Succeed(encoder->ErrorText());
}

namespace internal {

// The attach checks and sets under one lock, so of two callers racing for the same encoder one
// gets error 14 even if both saw no output before.
bool AttachEncoderOutput(HENCODE iHandle, std::shared_ptr<TEncoderOutput> iOutput) {
    std::shared_ptr<TEncoder> encoder = FindEncoder(iHandle);
    if (!encoder) return Fail(ERROR_HANDLE, false);
    if (!encoder->AttachOutput(std::move(iOutput))) return Fail(ERROR_ALREADY, false);
    return Succeed(true);
}

// Null means either an unknown handle or an encoder without an output, and no error code is set
// here.
std::shared_ptr<TEncoderOutput> EncoderOutputOf(HENCODE iHandle) {
    std::shared_ptr<TEncoder> encoder = FindEncoder(iHandle);
    return encoder ? encoder->Output() : nullptr;
}

} // namespace internal

void Encode_SetLogHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard guard(EncoderLogLock());
    EncoderLogHandler() = std::move(handler);
}

// Counts table entries, so an encoder whose program has already ended is still included until it
// is stopped or freed.
size_t Encode_Count() {
    TEncoderTable& table = Encoders();
    std::lock_guard guard(table.lock);
    return table.encoders.size();
}

} // namespace kestrova::sound
