/*
 * Builds gallery items and hashes them by their optional title and id. A presence flag is fed
 * before each text, so an absent value hashes apart from an empty string.
 */
#include "Components/Gallery/GalleryItem.h"

#include <utility>

GalleryItem::GalleryItem(std::optional<QString> id, std::optional<QString> title, std::optional<ArtworkImage> image,
                         Loader loadImage)
    : id(std::move(id)), title(std::move(title)), image(std::move(image)), loadImage(std::move(loadImage))
{
}

namespace {

size_t hashOptional(const std::optional<QString>& text, size_t seed)
{
    return text ? qHashMulti(seed, true, *text) : qHashMulti(seed, false);
}

} // namespace

size_t qHash(const GalleryItem& item, size_t seed) noexcept
{
    return hashOptional(item.id, hashOptional(item.title, seed));
}
