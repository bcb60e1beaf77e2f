#include "Platform/FilePlayer.h"

#include "Platform/PlaybackFile.h"

struct FilePlayer::Core
{
};

FilePlayer::FilePlayer() : m_core(std::make_shared<Core>()) {}
FilePlayer::~FilePlayer() = default;
void FilePlayer::setCompletionHandler(std::function<void()>) {}
bool FilePlayer::load(std::unique_ptr<PlaybackFile> file) { return file != nullptr; }
void FilePlayer::play() {}
void FilePlayer::pause() {}
void FilePlayer::resume() {}
void FilePlayer::stop() {}
void FilePlayer::seek(double) {}
double FilePlayer::currentTime() const { return 0; }
double FilePlayer::duration() const { return 0; }
bool FilePlayer::isPlaying() const { return false; }
float FilePlayer::volume() const { return 1.0f; }
void FilePlayer::setVolume(float) {}
bool FilePlayer::isAttached() const { return false; }
void FilePlayer::attach(int) {}
void FilePlayer::detach() {}
void FilePlayer::renderAdd(float*, int, bool) {}
