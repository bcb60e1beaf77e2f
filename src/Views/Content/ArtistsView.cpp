/*
 * Fills the artist gallery with one tile per artist name and rebuilds it whenever the librarian
 * emits artistsChanged.
 */
#include "Views/Content/ArtistsView.h"

#include "Components/Gallery/GalleryView.h"
#include "Constants.h"
#include "Services/Librarian.h"

#include <QVBoxLayout>

ArtistsView::ArtistsView(Librarian* librarian, QWidget* parent)
    : QWidget(parent), m_librarian(librarian),
      m_gallery(new GalleryView({}, LibraryViewsInfo::icon(LibraryViews::artists), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_gallery);
    connect(m_librarian, &Librarian::artistsChanged, this, &ArtistsView::reload);
    reload();
}

QList<GalleryItem> ArtistsView::prepareGalleryItems(const QList<Artist>& artists)
{
    QList<GalleryItem> items;
    items.reserve(artists.size());
    // The name is both id and title, so two artists with equal names give two items with the same
    // id.
    for (const Artist& artist : artists)
        items.append(GalleryItem(artist.name, artist.name));
    return items;
}

void ArtistsView::reload()
{
    m_gallery->setItems(prepareGalleryItems(m_librarian->artists()));
}
