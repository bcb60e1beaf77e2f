#pragma once

#include "Components/Gallery/GalleryItem.h"
#include "Models/Album.h"

#include <QList>
#include <QWidget>

class ArtDealer;
class GalleryView;
class Librarian;

// The album gallery: one tile per album of the librarian's list, each loading the artwork of
// its album's first track when it comes into view.
class AlbumsView : public QWidget
{
    Q_OBJECT

public:
    AlbumsView(ArtDealer* artDealer, Librarian* librarian, QWidget* parent = nullptr);

    // One item per album, in order: id and title the album's title, and the album's artwork
    // as loader (none for an album without tracks).
    static QList<GalleryItem> prepareGalleryItems(const QList<Album>& albums, ArtDealer* artDealer);

    GalleryView* gallery() const { return m_gallery; }

private:
    void reload();

    ArtDealer* m_artDealer;
    Librarian* m_librarian;
    GalleryView* m_gallery;
};
