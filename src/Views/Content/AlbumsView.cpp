/*
 * Fills the album gallery from the librarian's album list and refills it each time the librarian
 * emits albumsChanged. Each tile carries a loader closure instead of an image, so artwork is only
 * asked of the art dealer when the gallery calls that loader.
 */
#include "Views/Content/AlbumsView.h"

#include "Components/Gallery/GalleryView.h"
#include "Constants.h"
#include "Services/ArtDealer.h"
#include "Services/Librarian.h"

#include <QVBoxLayout>
#include <QFuture>

AlbumsView::AlbumsView(ArtDealer* artDealer, Librarian* librarian, QWidget* parent)
    : QWidget(parent), m_artDealer(artDealer), m_librarian(librarian),
      m_gallery(new GalleryView({}, LibraryViewsInfo::icon(LibraryViews::albums), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_gallery);
    // Connecting before the first reload means any list published after construction replaces the
    // one loaded here.
    connect(m_librarian, &Librarian::albumsChanged, this, &AlbumsView::reload);
    reload();
}

QList<GalleryItem> AlbumsView::prepareGalleryItems(const QList<Album>& albums, ArtDealer* artDealer)
{
    QList<GalleryItem> items;
    items.reserve(albums.size());
    for (const Album& album : albums) {
        // The album's first track stands for the album's artwork.
        const std::optional<PersistentId> firstTrack =
            album.tracks.isEmpty() ? std::nullopt : std::optional<PersistentId>(album.tracks.first().id());
        // The closure holds the art dealer pointer and the id by value; an album with no tracks,
        // or a null art dealer, gets a ready future holding no image.
        GalleryItem::Loader loader = [artDealer, firstTrack]() -> QFuture<std::optional<ArtworkImage>> {
            if (!firstTrack || !artDealer)
                return QtFuture::makeReadyFuture(std::optional<ArtworkImage>());
            return artDealer->getAlbumArtwork(*firstTrack);
        };
        items.append(GalleryItem(album.title, album.title, std::nullopt, std::move(loader)));
    }
    return items;
}

void AlbumsView::reload()
{
    m_gallery->setItems(prepareGalleryItems(m_librarian->albums(), m_artDealer));
}
