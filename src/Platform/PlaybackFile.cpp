#include "Platform/PlaybackFile.h"

struct PlaybackFile::Decoder
{
};

PlaybackFile::PlaybackFile() = default;
PlaybackFile::~PlaybackFile() = default;

std::unique_ptr<PlaybackFile> PlaybackFile::open(const QString&)
{
    return nullptr;
}

double PlaybackFile::duration() const { return 0; }
int PlaybackFile::sourceSampleRate() const { return 0; }
int PlaybackFile::outputRate() const { return defaultOutputRate; }
void PlaybackFile::setOutputRate(int) {}
bool PlaybackFile::seek(std::int64_t) { return false; }
int PlaybackFile::read(float*, int) { return 0; }
bool PlaybackFile::atEnd() const { return true; }
void PlaybackFile::setAbortFlag(const std::atomic<bool>*) {}
