#pragma once

#include "Services/ArtDealer.h"

#include <QFuture>
#include <QHashFunctions>
#include <QString>

#include <functional>
#include <optional>

// One tile's content in a gallery: its identity within its row, the title under the picture,
// a picture to show from the start, and an optional loader that fetches the picture.
struct GalleryItem
{
    // Fetches the picture, or gives none. Called on the main thread.
    using Loader = std::function<QFuture<std::optional<ArtworkImage>>()>;

    std::optional<QString> id;
    std::optional<QString> title;
    std::optional<ArtworkImage> image;
    Loader loadImage;

    GalleryItem(std::optional<QString> id = std::nullopt, std::optional<QString> title = std::nullopt,
                std::optional<ArtworkImage> image = std::nullopt, Loader loadImage = {});

    // Items are equal when their ids are (two absent ids are equal).
    bool operator==(const GalleryItem& other) const { return id == other.id; }
};

// Feeds the title, then the id; consistent with equality because galleries give every item
// its id as title.
size_t qHash(const GalleryItem& item, size_t seed = 0) noexcept;
