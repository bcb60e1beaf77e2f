#pragma once

#include "Components/Gallery/GalleryItem.h"
#include "Models/Genre.h"

#include <QList>
#include <QWidget>

class GalleryView;
class Librarian;

// The genre gallery: one tile per genre of the librarian's list, showing the section symbol.
class GenresView : public QWidget
{
    Q_OBJECT

public:
    explicit GenresView(Librarian* librarian, QWidget* parent = nullptr);

    // One item per genre, in order: id and title the genre's name, no loader.
    static QList<GalleryItem> prepareGalleryItems(const QList<Genre>& genres);

    GalleryView* gallery() const { return m_gallery; }

private:
    void reload();

    Librarian* m_librarian;
    GalleryView* m_gallery;
};
