// Decoding and mixing cost of the audio engine, against the ffmpeg command line as reference.
// The test files (60 s of stereo noise and tone at 44.1 kHz) are made with ffmpeg in a
// temporary folder when the benchmark starts.

#include "Platform/AudioEngine.h"
#include "Platform/FilePlayer.h"
#include "Platform/Mixer.h"
#include "Platform/PlaybackFile.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <thread>

namespace {

// Length in seconds of each generated file, also the audio length that every decode iteration
// renders and the divisor of the per-audio-second counter.
constexpr double seconds = 60.0;
// Frames per render call; the out buffers hold block * 2 floats, two samples per frame for the
// stereo output.
constexpr int block = 512;

// One output codec: the file extension and the ffmpeg encoder arguments, which are placed after
// the filter graph.
struct Format
{
    const char* extension;
    QStringList codecOptions;
};

// Each entry yields two test files, "a" and "b", and one set of registered benchmarks in main.
const Format formats[] = {
    {"mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
    {"flac", {"-c:a", "flac"}},
    {"m4a", {"-c:a", "aac", "-b:a", "192k"}},
    {"ogg", {"-c:a", "libvorbis", "-q:a", "5"}},
    {"opus", {"-c:a", "libopus", "-b:a", "128k", "-ar", "48000"}},   // Opus runs at 48 kHz
};

// One temporary folder shared by every benchmark; as a function-local static it is created on the
// first call and removed, with the generated files, at program exit.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// name -> path; "a" and "b" variants differ in tone so that a crossfade mixes two files.
std::map<std::string, QString>& files()
{
    // Filled by makeFiles with keys such as "a.mp3" or "b.flac", which match the lookups in the
    // benchmarks.
    static std::map<std::string, QString> made;
    return made;
}

// Encodes each format twice, with a 440 Hz tone for "a" and 660 Hz for "b", each mixed with pink
// noise; it stops at the first failing ffmpeg run, so main exits with 1 before registering
// anything.
bool makeFiles()
{
    for (const Format& format : formats) {
        for (const auto& [variant, hz] : {std::pair{"a", 440}, std::pair{"b", 660}}) {
            const QString path = folder().filePath(QStringLiteral("%1.%2").arg(variant, format.extension));
            // Two lavfi sources, noise and sine, both "seconds" long at 44100 Hz, are mixed by
            // amix and forced to stereo; -y overwrites old files and -v error keeps ffmpeg quiet
            // unless something fails.
            QStringList args = {"-v", "error", "-y", "-f", "lavfi", "-i",
                                QStringLiteral("anoisesrc=d=%1:c=pink:a=0.2:r=44100").arg(seconds),
                                "-f", "lavfi", "-i",
                                QStringLiteral("sine=f=%1:d=%2:r=44100").arg(hz).arg(seconds),
                                "-filter_complex", "[0][1]amix=inputs=2,aformat=channel_layouts=stereo"};
            // Codec options come after the filter and before the output path, so they apply to the
            // output; for opus they also set 48000 Hz.
            args << format.codecOptions << path;
            if (QProcess::execute(QStringLiteral("ffmpeg"), args) != 0) {
                std::fprintf(stderr, "ffmpeg could not make %s\n", qPrintable(path));
                return false;
            }
            // A file is recorded only after ffmpeg has succeeded for it.
            files()[std::string(variant) + "." + format.extension] = path;
        }
    }
    return true;
}

// Wall time per second of audio, in milliseconds.
void reportPerAudioSecond(benchmark::State& state, double wallSeconds, double audioSeconds)
{
    // Total wall time divided by iterations times audio length: 3 iterations taking 1.8 s on 60 s
    // files give 1000 * 1.8 / 180 = 10 ms per audio second.
    state.counters["ms_per_audio_s"] = 1000.0 * wallSeconds / (double(state.iterations()) * audioSeconds);
}

double now()
{
    // A steady clock, so adjustments to the system clock cannot skew the intervals.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Each iteration builds a fresh mixer and fresh players, so opening and loading the file count
// toward the cost, and then renders the whole length block by block.
void decodeAndMix(benchmark::State& state, const std::string& extension, bool crossfade)
{
    std::vector<float> out(block * 2);
    // The start is taken outside the loop, so the counter covers all iterations together, loop
    // overhead included.
    const double start = now();
    for (auto _ : state) {
        // Declared inside the loop, so each iteration decodes from the start with fresh state.
        Mixer mixer;
        auto a = std::make_shared<FilePlayer>();
        // The player joins the mixer before it loads and plays; player b follows the same order.
        mixer.addInput(a);
        a->load(PlaybackFile::open(files()["a." + extension]));
        a->play();
        std::shared_ptr<FilePlayer> b;
        if (crossfade) {
            b = std::make_shared<FilePlayer>();
            mixer.addInput(b);
            b->load(PlaybackFile::open(files()["b." + extension]));
            b->play();
        }
        // The frame count comes from the mixer's rate: at 44100 Hz it is 2,646,000 frames,
        // rendered in 5168 calls of 512, and the last call runs slightly past the end.
        const int total = static_cast<int>(seconds * mixer.sampleRate());
        for (int done = 0; done < total; done += block) {
            if (crossfade) {
                // A linear ramp over the whole length: halfway through, done / total = 0.5 and
                // both players are at volume 0.5; the volumes change once per block.
                const float x = float(done) / float(total);
                a->setVolume(1.0f - x);
                b->setVolume(x);
            }
            mixer.render(out.data(), block);
        }
        // Keeps the compiler from dropping the rendered samples.
        benchmark::DoNotOptimize(out.data());
    }
    reportPerAudioSecond(state, now() - start, seconds);
}

// Reference: ffmpeg decodes the "a" file to raw 32-bit float stereo at 44.1 kHz and throws the
// result away, so each iteration also pays for process start-up.
void ffmpegReference(benchmark::State& state, const std::string& extension)
{
    const double start = now();
    for (auto _ : state) {
        const int code = QProcess::execute(
            QStringLiteral("ffmpeg"),
            {"-v", "error", "-i", files()["a." + extension], "-f", "f32le", "-ar", "44100", "-ac",
             "2", "-y", "/dev/null"});
        // A failing run marks the benchmark as errored, but the loop goes on.
        if (code != 0)
            state.SkipWithError("ffmpeg failed");
    }
    reportPerAudioSecond(state, now() - start, seconds);
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // User plus system CPU time of the whole process, all threads included: 1 s 200000 µs user
    // plus 0 s 300000 µs system gives 1.5 s.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Plays through a real-time device (SDL's dummy driver, paced like a sound card) and reports
// the process's CPU use as a share of one core.
void realTimeCpu(benchmark::State& state, const std::string& extension)
{
    // Set before the engine starts so that SDL picks the dummy driver; it stays set for the rest
    // of the process.
    qputenv("SDL_AUDIODRIVER", "dummy");
    for (auto _ : state) {
        auto mixer = std::make_shared<Mixer>();
        auto player = std::make_shared<FilePlayer>();
        mixer->addInput(player);
        // An empty extension loads nothing, which measures the engine and mixer running with an
        // idle player.
        if (!extension.empty())
            player->load(PlaybackFile::open(files()["a." + extension]));
        // Declared after the mixer and player, so it is destroyed before them at the end of the
        // iteration.
        AudioEngine engine;
        engine.setOutput(mixer);
        // Returning right after SkipWithError ends the benchmark without further iterations.
        if (!engine.start()) {
            state.SkipWithError("no audio device");
            return;
        }
        player->play();
        // Lets start-up settle, so the 5 s window covers steady playback only.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const double cpu0 = cpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double cpu = cpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        // CPU time over wall time: 0.25 s of CPU in 5 s is 5 % of one core, and figures above 100
        // % mean that more than one core was busy.
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
        state.counters["played_s"] = player->currentTime();
        engine.stop();
    }
}

// From play() until the render that a device callback would make holds sound.
void playToFirstSample(benchmark::State& state, const std::string& extension, bool afterSeek)
{
    std::vector<float> out(block * 2);
    // The worst latency over all iterations, not the mean.
    double worst = 0;
    for (auto _ : state) {
        // Setup, including the warm-up render for the seek case, stays outside the measured time.
        state.PauseTiming();
        Mixer mixer;
        auto player = std::make_shared<FilePlayer>();
        mixer.addInput(player);
        player->load(PlaybackFile::open(files()["a." + extension]));
        // In the seek case the player is already playing and has rendered one block, so only the
        // seek and what follows it are measured.
        if (afterSeek) {
            player->play();
            mixer.render(out.data(), block);
        }
        state.ResumeTiming();
        // A separate clock, because worst_ms needs per-iteration maxima, which the framework's
        // timing does not give.
        const auto start = std::chrono::steady_clock::now();
        if (afterSeek)
            player->seek(31.3);
        else
            player->play();
        bool heard = false;
        while (!heard) {
            // Cleared before each pass, so samples left from the previous pass cannot count as
            // heard.
            std::fill(out.begin(), out.end(), 0.0f);
            // Renders as a device callback would; silent blocks count toward the latency until one
            // block holds any non-zero sample.
            mixer.renderRealtime(out.data(), block);
            heard = std::any_of(out.begin(), out.end(), [](float s) { return s != 0; });
        }
        worst = std::max(worst, std::chrono::duration<double, std::milli>(
                                    std::chrono::steady_clock::now() - start).count());
    }
    state.counters["worst_ms"] = worst;
}

long residentKb()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    // The second field of statm is the number of resident pages, converted with the page size in
    // KiB: 3000 pages of 4096 bytes give 12000 KB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Loads 20 players of the same file into one mixer and reports the growth in resident memory
// divided by 20.
void memoryPerPlayer(benchmark::State& state, const std::string& extension)
{
    constexpr int count = 20;
    for (auto _ : state) {
        Mixer mixer;
        std::vector<std::shared_ptr<FilePlayer>> players;
        std::vector<float> out(block * 2);
        // The baseline is read after the mixer exists, so only the players and what they load
        // count.
        const long before = residentKb();
        for (int i = 0; i < count; ++i) {
            auto player = std::make_shared<FilePlayer>();
            mixer.addInput(player);
            player->load(PlaybackFile::open(files()["a." + extension]));
            player->play();
            players.push_back(player);
        }
        // 200 renders of 512 frames, about 2.3 s of audio at 44.1 kHz, so every player has decoded
        // before the second reading.
        for (int i = 0; i < 200; ++i)
            mixer.render(out.data(), block);
        state.counters["kb_per_player"] = double(residentKb() - before) / count;
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // An invalid temporary folder or a failed ffmpeg run exits with 1 before any benchmark is
    // registered.
    if (!folder().isValid() || !makeFiles())
        return 1;
    for (const Format& format : formats) {
        const std::string ext = format.extension;
        // The lambda captures ext by value, so each benchmark keeps its own format after the loop
        // moves on.
        benchmark::RegisterBenchmark(("Decode/" + ext).c_str(), [ext](benchmark::State& s) {
            decodeAndMix(s, ext, false);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("Crossfade/" + ext).c_str(), [ext](benchmark::State& s) {
            decodeAndMix(s, ext, true);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("FFmpegReference/" + ext).c_str(), [ext](benchmark::State& s) {
            ffmpegReference(s, ext);
        })->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("PlayToFirstSample/" + ext).c_str(), [ext](benchmark::State& s) {
            playToFirstSample(s, ext, false);
        })->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20);
        benchmark::RegisterBenchmark(("SeekToFirstSample/" + ext).c_str(), [ext](benchmark::State& s) {
            playToFirstSample(s, ext, true);
        })->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20);
        benchmark::RegisterBenchmark(("MemoryPerPlayer/" + ext).c_str(), [ext](benchmark::State& s) {
            memoryPerPlayer(s, ext);
        })->Unit(benchmark::kMillisecond)->Iterations(1);
    }
    // RealTimeCpu runs only without a file and for mp3 and flac; each iteration takes more than 5
    // s.
    benchmark::RegisterBenchmark("RealTimeCpu/engine-only", [](benchmark::State& s) { realTimeCpu(s, ""); })
        ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("RealTimeCpu/mp3", [](benchmark::State& s) { realTimeCpu(s, "mp3"); })
        ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
    benchmark::RegisterBenchmark("RealTimeCpu/flac", [](benchmark::State& s) { realTimeCpu(s, "flac"); })
        ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
    // Runs after registration and parses the --benchmark_ flags, filters among them, before
    // anything runs.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
