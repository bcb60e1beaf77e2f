/*
 * Fills the genre gallery with one tile per genre name and rebuilds it whenever the librarian
 * emits genresChanged; unlike album tiles, no tile gets an artwork loader.
 */
#include "Views/Content/GenresView.h"

#include "Components/Gallery/GalleryView.h"
#include "Constants.h"
#include "Services/Librarian.h"

#include <QVBoxLayout>

GenresView::GenresView(Librarian* librarian, QWidget* parent)
    : QWidget(parent), m_librarian(librarian),
      m_gallery(new GalleryView({}, LibraryViewsInfo::icon(LibraryViews::genres), this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_gallery);
    connect(m_librarian, &Librarian::genresChanged, this, &GenresView::reload);
    reload();
}

QList<GalleryItem> GenresView::prepareGalleryItems(const QList<Genre>& genres)
{
    QList<GalleryItem> items;
    items.reserve(genres.size());
    // The name is both id and title, so genres with equal names give items with equal ids.
    for (const Genre& genre : genres)
        items.append(GalleryItem(genre.name, genre.name));
    return items;
}

void GenresView::reload()
{
    m_gallery->setItems(prepareGalleryItems(m_librarian->genres()));
}
