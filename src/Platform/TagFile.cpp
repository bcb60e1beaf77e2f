#include "Platform/TagFile.h"

std::unique_ptr<TagFile> TagFile::open(const QString&)
{
    return nullptr;
}

std::optional<QByteArray> TagFile::firstPicture() const
{
    return std::nullopt;
}
