#include "Platform/PlaybackFile.h"

std::unique_ptr<PlaybackFile> PlaybackFile::open(const QString&)
{
    return nullptr;
}

PlaybackFile::~PlaybackFile() = default;
