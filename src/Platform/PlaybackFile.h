#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

// An audio file opened for decoding (its first audio stream); what a file player loads.
// Decodes to interleaved stereo float at a chosen output rate. Not thread-safe: one thread at a
// time (the file player's decode thread once loaded).
class PlaybackFile
{
public:
    static constexpr int defaultOutputRate = 44100;

    // Null on any failure: missing file, unknown format, no audio stream, nothing decodable.
    static std::unique_ptr<PlaybackFile> open(const QString& path);
    ~PlaybackFile();
    PlaybackFile(const PlaybackFile&) = delete;
    PlaybackFile& operator=(const PlaybackFile&) = delete;

    const QString& path() const { return m_path; }

    double duration() const;        // seconds; 0 when the file does not say
    int sourceSampleRate() const;
    int outputRate() const;
    void setOutputRate(int rate);   // restarts decoding at the beginning

    // Moves to the given output frame, sample-accurately; false when the file cannot get there.
    bool seek(std::int64_t outputFrame);
    // Decodes up to maxFrames stereo frames into out; fewer only at the end of the file (0).
    int read(float* interleavedStereo, int maxFrames);
    bool atEnd() const;

    // While the flag is set, blocking reads inside the demuxer give up.
    void setAbortFlag(const std::atomic<bool>* flag);

    struct Decoder;

private:
    PlaybackFile();
    QString m_path;
    std::unique_ptr<Decoder> m_decoder;
};
