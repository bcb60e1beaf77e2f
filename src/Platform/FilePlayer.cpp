/*
 * Plays a PlaybackFile through a lock-free ring of interleaved stereo floats. A decode thread
 * fills the ring, and the audio callback renderAdd() mixes from it into the caller's buffer.
 * Main-thread calls (load, play, seek, stop, attach) never touch the ring directly. Instead they
 * publish a new 24-bit generation with a start frame and rate. The decoder resets the ring for
 * that generation and announces it in ringGen, and the consumer reads only when ringGen matches
 * the request. Positions and end-of-stream are tagged with their generation, so results from a
 * replaced stream are ignored. load() must come before play(), seek() or stop() have any effect.
 */
#include "Platform/FilePlayer.h"

#include "Platform/PlaybackFile.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <pthread.h>
#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Indices grow without bound and are masked into the ring, which only works because ringFrames is
// a power of two.
constexpr size_t ringFrames = 32768;         // about 0.74 s at 44.1 kHz; a power of two
constexpr size_t ringMask = ringFrames - 1;
constexpr size_t decodeChunk = 4096;         // frames decoded per step
// genMask also serves as the "no stream" value; request() skips it, so a real generation never
// equals it.
constexpr std::uint32_t genMask = 0xFFFFFF;  // generations travel in 24 bits
// played holds the generation in the top 24 bits and the frame count in the low 40 bits; 2^40
// frames is roughly 288 days at 44.1 kHz.
constexpr int framesShift = 40;
constexpr std::uint64_t framesMask = (std::uint64_t{1} << framesShift) - 1;
// Longest that play() and seek() wait for the first decoded audio, and that an offline render
// waits for a decoder.
constexpr auto primeTimeout = std::chrono::milliseconds(250);
// Bounds how long an offline render (wait == true) waits for the ring or for more frames.
constexpr auto offlineTimeout = std::chrono::seconds(5);

// For example, generation 3 with 1000 frames packs as (3 << 40) | 1000.
std::uint64_t packPlayed(std::uint32_t gen, std::uint64_t frames)
{
    return (std::uint64_t{gen & genMask} << framesShift) | (frames & framesMask);
}

// sem_timedwait needs an absolute CLOCK_REALTIME deadline, so excess nanoseconds carry into
// seconds: 0.9 s of tv_nsec plus 250 ms gives one more second and 150,000,000 ns. Only EINTR
// retries; a post or the timeout ends the wait, and the outcome is ignored.
void waitOn(sem_t* sem, std::chrono::milliseconds timeout)
{
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    const long long ns = deadline.tv_nsec + static_cast<long long>(timeout.count()) * 1000000LL;
    deadline.tv_sec += static_cast<time_t>(ns / 1000000000LL);
    deadline.tv_nsec = static_cast<long>(ns % 1000000000LL);
    while (sem_timedwait(sem, &deadline) != 0 && errno == EINTR) {
    }
}

} // namespace

// Core is held by shared_ptr so that completions posted to the event loop can hold a weak_ptr and
// do nothing once the player is gone.
struct FilePlayer::Core
{
    enum class State { Stopped, Playing, Paused };

    // The semaphore is process-private and starts at zero.
    Core() { sem_init(&wake, 0, 0); }
    ~Core() { sem_destroy(&wake); }

    // --- Shared between the threads -------------------------------------------------------
    std::unique_ptr<float[]> ring;                 // interleaved stereo frames
    // writeIndex and readIndex are running frame counts, so w - r is the number of filled frames
    // and never exceeds ringFrames.
    std::atomic<std::uint64_t> writeIndex{0};      // producer
    std::atomic<std::uint64_t> readIndex{0};       // consumer
    std::atomic<std::uint32_t> requestGen{0};      // main: the wanted stream of frames
    // ringGen starts at genMask, so no request matches until the decoder has primed the ring for
    // it.
    std::atomic<std::uint32_t> ringGen{genMask};   // producer: the stream the ring holds
    std::atomic<std::uint32_t> eofGen{genMask};    // producer: that stream is complete
    std::atomic<std::uint32_t> endedGen{genMask};  // consumer: that stream has been played out
    std::atomic<std::uint64_t> played{packPlayed(genMask, 0)};   // consumer: gen + frames
    // The consumer keeps this set while it touches the ring; the decoder resets the ring only
    // after seeing it false.
    std::atomic<bool> inRender{false};
    std::atomic<bool> running{false};
    // Set by the decoder just before it blocks; consumers clear it with exchange(), so a wake is
    // posted at most once per wait.
    std::atomic<bool> producerWaiting{false};
    std::atomic<bool> quit{false};
    std::atomic<float> volume{1.0f};
    std::atomic<int> renderRate{PlaybackFile::defaultOutputRate};
    sem_t wake;

    // Request details, handed from the main thread to the decode thread.
    std::mutex requestMutex;
    // requestStart is in output frames at requestRate.
    std::int64_t requestStart = 0;   // output frame
    int requestRate = PlaybackFile::defaultOutputRate;

    // --- Audio thread ---------------------------------------------------------------------
    float gain = 1.0f;
    // consumerGen is the generation last rendered; a change resets consumerFrames and jumps the
    // gain.
    std::uint32_t consumerGen = genMask;
    std::uint64_t consumerFrames = 0;

    // --- Decode thread --------------------------------------------------------------------
    std::unique_ptr<PlaybackFile> file;   // owned by the decode thread while it runs

    // --- Main thread ----------------------------------------------------------------------
    std::thread thread;
    std::function<void()> handler;
    State state = State::Stopped;
    bool loaded = false;
    bool attached = false;
    int outputRate = PlaybackFile::defaultOutputRate;
    double duration = 0;
    // gen and start mirror the last request, so the main thread can read position without locking.
    std::uint32_t gen = 0;     // last requested generation
    std::int64_t start = 0;    // its start frame

    void wakeProducer() { sem_post(&wake); }

    // Start, rate and generation are written under the lock, so the decoder reads a start and rate
    // that match the generation it saw. Wrapping skips genMask: 0xFFFFFE + 1 would hit it, so 0 is
    // used instead.
    void request(std::int64_t startFrame)
    {
        {
            std::lock_guard lock(requestMutex);
            requestStart = startFrame;
            requestRate = outputRate;
            gen = (gen + 1) & genMask;
            if (gen == genMask)
                gen = 0;
            start = startFrame;
            requestGen.store(gen, std::memory_order_seq_cst);
        }
        wakeProducer();
    }

    // Waits briefly for the first decoded frames of the current request, so that playback
    // starts without a gap and the position is exact from the first render on.
    void awaitPrimed() const
    {
        // Polls every 200 µs for up to 250 ms and returns either way; if the ring is still not
        // ready, a non-waiting render stays silent until it is.
        const auto deadline = std::chrono::steady_clock::now() + primeTimeout;
        while (ringGen.load(std::memory_order_acquire) != gen
               && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    std::int64_t playedFrames() const
    {
        const std::uint64_t p = played.load(std::memory_order_acquire);
        // If the consumer has not rendered the new generation yet, the position is its start;
        // otherwise the start plus the frames played, e.g. 44100 + 22050 = 66150.
        if (static_cast<std::uint32_t>(p >> framesShift) != gen)
            return start;
        return start + static_cast<std::int64_t>(p & framesMask);
    }

    bool ended() const { return endedGen.load(std::memory_order_acquire) == gen; }

    // Stopped at the beginning with nothing played since: the ring already holds the start.
    bool freshAtStart() const
    {
        // Lets play() and stop() keep the already primed beginning instead of requesting it again.
        return state == State::Stopped && start == 0 && playedFrames() == 0 && !ended();
    }

    // With forGen empty, as from stop(), the handler always runs; otherwise only if that
    // generation is still current. The handler is copied before the call so that replacing it from
    // inside is harmless.
    void postCompletion(const std::weak_ptr<Core>& weak, std::optional<std::uint32_t> forGen)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [weak, forGen] {
                const auto core = weak.lock();
                if (!core || !core->handler)
                    return;
                // An end reported for a stream that a seek or stop has replaced is stale.
                if (forGen && *forGen != core->gen)
                    return;
                const auto handler = core->handler;
                handler();
            },
            Qt::QueuedConnection);
    }

    void decodeLoop(const std::weak_ptr<Core>& weak);
    void renderAdd(float* out, int frames, bool wait);
};

void FilePlayer::Core::decodeLoop(const std::weak_ptr<Core>& weak)
{
    pthread_setname_np(pthread_self(), "bramlow-decode");
    // producing starts at genMask, so the first request always takes the reset path.
    std::uint32_t producing = genMask;
    bool eof = false;
    bool reported = false;

    while (!quit.load(std::memory_order_acquire)) {
        const std::uint32_t wanted = requestGen.load(std::memory_order_seq_cst);
        if (wanted != producing) {
            // The ring may only be reset while the audio thread is outside it; it re-checks the
            // generations after announcing itself, so once it is out it stays out.
            while (inRender.load(std::memory_order_seq_cst) && !quit.load())
                std::this_thread::yield();
            std::int64_t startFrame = 0;
            int rate = 0;
            {
                std::lock_guard lock(requestMutex);
                startFrame = requestStart;
                rate = requestRate;
            }
            // The rate is set before seeking, so the start frame is taken in the new rate's
            // frames.
            if (rate != file->outputRate())
                file->setOutputRate(rate);
            file->seek(startFrame);
            readIndex.store(0, std::memory_order_relaxed);
            writeIndex.store(0, std::memory_order_relaxed);
            producing = wanted;
            eof = false;
            reported = false;
            // Prime a first chunk before publishing, so that playback starts at once.
            const int n = file->read(ring.get(), static_cast<int>(decodeChunk));
            // The first chunk is written before ringGen is published, so a consumer that sees the
            // new generation finds frames (and eofGen, if the file is that short) already in
            // place.
            writeIndex.store(static_cast<std::uint64_t>(n), std::memory_order_release);
            if (n < static_cast<int>(decodeChunk) && file->atEnd()) {
                eof = true;
                eofGen.store(producing, std::memory_order_release);
            }
            ringGen.store(producing, std::memory_order_seq_cst);
            continue;
        }

        if (!eof) {
            const std::uint64_t w = writeIndex.load(std::memory_order_relaxed);
            const std::uint64_t r = readIndex.load(std::memory_order_acquire);
            // Decoding waits for a whole chunk of space. Writes stop at the ring's end: from
            // offset 30000 with 8000 free, 2768 frames are written, and the rest goes in from
            // offset 0 on the next pass.
            const size_t space = ringFrames - static_cast<size_t>(w - r);
            if (space >= decodeChunk) {
                const size_t offset = static_cast<size_t>(w) & ringMask;
                const size_t want = std::min({decodeChunk, space, ringFrames - offset});
                const int n = file->read(ring.get() + offset * 2, static_cast<int>(want));
                writeIndex.store(w + static_cast<std::uint64_t>(n), std::memory_order_release);
                // A short read counts as the end only when the file says so; otherwise the loop
                // simply retries.
                if (n < static_cast<int>(want) && file->atEnd()) {
                    eof = true;
                    eofGen.store(producing, std::memory_order_release);
                }
                continue;
            }
        }

        // Completion is reported once, after the consumer has marked this generation played out.
        if (eof && !reported && endedGen.load(std::memory_order_acquire) == producing) {
            reported = true;
            postCompletion(weak, producing);
        }

        // The flag is raised before the space is measured again (all seq_cst), so a consumer
        // freeing space either sees the flag and posts a wake, or the decoder sees the space and
        // does not sleep.
        producerWaiting.store(true, std::memory_order_seq_cst);
        const std::uint64_t used = writeIndex.load() - readIndex.load(std::memory_order_acquire);
        const bool spaceFreed = !eof && ringFrames - used >= ringFrames / 2;
        if (!spaceFreed && requestGen.load(std::memory_order_seq_cst) == producing
            && !(eof && !reported && endedGen.load() == producing)) {
            // The decoder sleeps longer when paused, stopped or finished, because nothing will
            // drain the ring.
            const bool idle = !running.load(std::memory_order_relaxed) || (eof && reported);
            waitOn(&wake, std::chrono::milliseconds(idle ? 1000 : 250));
        }
        producerWaiting.store(false, std::memory_order_relaxed);
    }
}

// Adds (never overwrites) frames to out, ramping toward the volume. When not running it leaves out
// untouched.
void FilePlayer::Core::renderAdd(float* out, int frames, bool wait)
{
    const float target = volume.load(std::memory_order_relaxed);
    if (!running.load(std::memory_order_acquire) || !ring) {
        gain = target;   // silent anyway: start at the right level
        return;
    }
    const auto deadline = wait ? std::chrono::steady_clock::now() + offlineTimeout
                               : std::chrono::steady_clock::time_point{};

    // inRender is announced before requestGen is read, so a decoder that saw inRender false cannot
    // reset a ring this call then reads.
    inRender.store(true, std::memory_order_seq_cst);
    std::uint32_t wanted = requestGen.load(std::memory_order_seq_cst);
    while (ringGen.load(std::memory_order_seq_cst) != wanted) {
        // A real-time render gives up at once and stays silent; an offline one steps out, wakes
        // the decoder and retries until the deadline.
        if (!wait || std::chrono::steady_clock::now() > deadline) {
            inRender.store(false, std::memory_order_seq_cst);
            return;
        }
        // Step out so that the decoder can reset the ring for the new stream.
        inRender.store(false, std::memory_order_seq_cst);
        sem_post(&wake);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        inRender.store(true, std::memory_order_seq_cst);
        wanted = requestGen.load(std::memory_order_seq_cst);
    }
    if (consumerGen != wanted) {
        // A new stream (play, seek) starts at the player's volume; only later moves glide.
        consumerGen = wanted;
        consumerFrames = 0;
        gain = target;
    }

    // The gain moves over 10 ms: at 48000 Hz the step is 1/480, so a change from 0 to 1 takes 480
    // frames.
    const float step = 1.0f / (0.01f * static_cast<float>(renderRate.load(std::memory_order_relaxed)));
    float g = gain;
    int done = 0;
    std::uint64_t r = readIndex.load(std::memory_order_relaxed);
    while (done < frames) {
        std::uint64_t w = writeIndex.load(std::memory_order_acquire);
        if (w == r) {
            // writeIndex is read again after eofGen: the decoder stores the last writeIndex before
            // eofGen, so frames written just before the end are not skipped.
            if (eofGen.load(std::memory_order_acquire) == wanted
                && writeIndex.load(std::memory_order_acquire) == r) {
                if (endedGen.load(std::memory_order_relaxed) != wanted) {
                    endedGen.store(wanted, std::memory_order_release);
                    sem_post(&wake);
                }
                break;
            }
            if (!wait || std::chrono::steady_clock::now() > deadline)
                break;   // underrun: silence, the position holds
            // An offline render nudges a sleeping decoder instead of waiting out its timeout.
            if (producerWaiting.exchange(false))
                sem_post(&wake);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            continue;
        }
        const size_t offset = static_cast<size_t>(r) & ringMask;
        // Reads also stop at the ring's end: from offset 32000, at most 768 frames are copied
        // before wrapping.
        const size_t n = std::min({static_cast<size_t>(w - r), static_cast<size_t>(frames - done),
                                   ringFrames - offset});
        const float* src = ring.get() + offset * 2;
        float* dst = out + static_cast<size_t>(done) * 2;
        if (g == target) {
            for (size_t i = 0; i < n * 2; ++i)
                dst[i] += src[i] * g;
        } else {
            for (size_t i = 0; i < n; ++i) {
                if (g < target)
                    g = std::min(target, g + step);
                else if (g > target)
                    g = std::max(target, g - step);
                dst[2 * i] += src[2 * i] * g;
                dst[2 * i + 1] += src[2 * i + 1] * g;
            }
        }
        r += n;
        readIndex.store(r, std::memory_order_release);
        done += static_cast<int>(n);
        consumerFrames += n;
    }
    gain = g;
    // The frame count is published with its generation, so playedFrames() can tell it apart from
    // an older stream's.
    played.store(packPlayed(wanted, consumerFrames), std::memory_order_release);

    const std::uint64_t used = writeIndex.load(std::memory_order_acquire) - r;
    // The decoder is woken only once half the ring is free, not after every small render.
    if (ringFrames - used >= ringFrames / 2 && producerWaiting.load(std::memory_order_seq_cst)
        && producerWaiting.exchange(false))
        sem_post(&wake);
    inRender.store(false, std::memory_order_seq_cst);
}

FilePlayer::FilePlayer()
    : m_core(std::make_shared<Core>())
{
}

// quit is also the file's abort flag, so a decode in progress can stop early; the join ensures the
// thread is done before the Core it points to can be freed.
FilePlayer::~FilePlayer()
{
    Core& c = *m_core;
    c.quit.store(true);
    c.running.store(false);
    c.wakeProducer();
    if (c.thread.joinable())
        c.thread.join();
}

void FilePlayer::setCompletionHandler(std::function<void()> handler)
{
    m_core->handler = std::move(handler);
}

// Any running decoder is stopped first, since it owns the previous file; quit is cleared after the
// join so the new thread runs. The ring is allocated once and reused. The generation markers
// return to genMask, so nothing left over matches, and request(0) has the new thread decode the
// beginning at once.
bool FilePlayer::load(std::unique_ptr<PlaybackFile> file)
{
    if (!file)
        return false;
    Core& c = *m_core;
    if (c.thread.joinable()) {
        c.quit.store(true);
        c.wakeProducer();
        c.thread.join();
        c.quit.store(false);
    }
    c.running.store(false);
    if (!c.ring)
        c.ring = std::make_unique<float[]>(ringFrames * 2);
    file->setAbortFlag(&c.quit);
    file->setOutputRate(c.outputRate);
    c.duration = std::max(0.0, file->duration());
    c.file = std::move(file);
    c.loaded = true;
    c.state = Core::State::Stopped;
    c.endedGen.store(genMask);
    c.eofGen.store(genMask);
    c.ringGen.store(genMask);
    c.request(0);   // decodes the beginning ahead of play()
    std::weak_ptr<Core> weak = m_core;
    Core* core = m_core.get();
    c.thread = std::thread([core, weak] { core->decodeLoop(weak); });
    return true;
}

void FilePlayer::play()
{
    Core& c = *m_core;
    if (!c.loaded)
        return;
    // Play always restarts from the beginning, unless the ring already holds it untouched.
    if (!c.freshAtStart())
        c.request(0);
    c.state = Core::State::Playing;
    c.awaitPrimed();
    c.running.store(true, std::memory_order_release);
    c.wakeProducer();
}

void FilePlayer::pause()
{
    Core& c = *m_core;
    if (c.state != Core::State::Playing)
        return;
    // Pausing keeps the ring and its generation, so resume() continues from the same frame.
    c.running.store(false, std::memory_order_release);
    c.state = Core::State::Paused;
}

void FilePlayer::resume()
{
    Core& c = *m_core;
    if (c.state != Core::State::Paused)
        return;
    c.state = Core::State::Playing;
    c.running.store(true, std::memory_order_release);
    c.wakeProducer();
}

void FilePlayer::stop()
{
    Core& c = *m_core;
    if (!c.loaded)
        return;
    c.running.store(false, std::memory_order_release);
    if (!c.freshAtStart())
        c.request(0);   // ready for the next play()
    c.state = Core::State::Stopped;
    // Stop posts the handler unconditionally, including when seek() stops at either end.
    c.postCompletion(m_core, std::nullopt);
}

void FilePlayer::seek(double offsetSeconds)
{
    Core& c = *m_core;
    if (!c.loaded || offsetSeconds == 0 || std::isnan(offsetSeconds))
        return;
    const double target = currentTime() + offsetSeconds;
    // The offset is relative: at 10 s, an offset of -15 gives -5 s and stops; so does reaching the
    // duration.
    if (target <= 0 || target >= c.duration) {
        stop();
        return;
    }
    // The stream in the ring is replaced; its end, if it was reported, is now stale.
    c.running.store(false, std::memory_order_release);
    // Seconds become output frames: 12.5 s at 44100 Hz is frame 551250.
    c.request(std::llround(target * c.outputRate));
    c.state = Core::State::Playing;
    c.awaitPrimed();
    c.running.store(true, std::memory_order_release);
    c.wakeProducer();
}

double FilePlayer::currentTime() const
{
    const Core& c = *m_core;
    if (!c.loaded || c.state == Core::State::Stopped)
        return 0;
    // Once the stream has played out, the position reads as the full duration, even if frame
    // counts differ slightly.
    if (c.ended())
        return c.duration;
    const double t = static_cast<double>(c.playedFrames()) / c.outputRate;
    return std::clamp(t, 0.0, c.duration);
}

double FilePlayer::duration() const
{
    return m_core->duration;
}

bool FilePlayer::isPlaying() const
{
    return m_core->state == Core::State::Playing;
}

float FilePlayer::volume() const
{
    return m_core->volume.load(std::memory_order_relaxed);
}

void FilePlayer::setVolume(float volume)
{
    if (std::isnan(volume))
        return;
    m_core->volume.store(std::clamp(volume, 0.0f, 1.0f), std::memory_order_relaxed);
}

bool FilePlayer::isAttached() const
{
    return m_core->attached;
}

void FilePlayer::attach(int sampleRate)
{
    Core& c = *m_core;
    c.attached = true;
    // A new rate restarts the current generation at the same time in the new rate's frames: 30 s
    // at 48000 Hz becomes frame 1440000. Running is restored to what it was.
    if (sampleRate <= 0 || sampleRate == c.outputRate)
        return;
    const double position = currentTime();
    c.outputRate = sampleRate;
    c.renderRate.store(sampleRate);
    if (c.loaded) {
        const bool wasRunning = c.running.exchange(false);
        c.request(std::llround(position * sampleRate));
        c.awaitPrimed();
        c.running.store(wasRunning);
    }
}

void FilePlayer::detach()
{
    m_core->attached = false;
}

void FilePlayer::renderAdd(float* out, int frames, bool wait)
{
    m_core->renderAdd(out, frames, wait);
}
