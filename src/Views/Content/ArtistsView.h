#pragma once

#include "Components/Gallery/GalleryItem.h"
#include "Models/Artist.h"

#include <QList>
#include <QWidget>

class GalleryView;
class Librarian;

// The artist gallery: one tile per artist of the librarian's list, showing the section symbol.
class ArtistsView : public QWidget
{
    Q_OBJECT

public:
    explicit ArtistsView(Librarian* librarian, QWidget* parent = nullptr);

    // One item per artist, in order: id and title the artist's name, no loader.
    static QList<GalleryItem> prepareGalleryItems(const QList<Artist>& artists);

    GalleryView* gallery() const { return m_gallery; }

private:
    void reload();

    Librarian* m_librarian;
    GalleryView* m_gallery;
};
