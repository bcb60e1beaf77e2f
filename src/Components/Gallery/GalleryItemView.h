#pragma once

#include "Components/Gallery/GalleryItem.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QTimer;

// One gallery tile: a 250 x 250 picture area over a one-line bold title, in a rounded box.
// Until it has a picture the area shows the placeholder symbol on a tint of the accent colour,
// with a spinner while a load runs. The grid calls becameVisible() each time at least half of
// the tile comes into view; that starts the loader when there is one and no picture yet.
// A picture is held at display size only; far from view the grid has it packed (encoded), and
// unpacked again before it comes near.
class GalleryItemView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int pictureSize = 250;
    static constexpr int cornerRadius = 10;
    static constexpr int titleInset = 10;
    static constexpr int boxPadding = 6;
    static constexpr int symbolSize = 36;

    explicit GalleryItemView(const QString& title, const QString& icon = QStringLiteral("music.microphone"),
                             const std::optional<ArtworkImage>& image = std::nullopt,
                             GalleryItem::Loader loadImage = {}, QWidget* parent = nullptr);
    ~GalleryItemView() override;

    // The size of every tile for a widget font (the title line's height depends on it).
    static QSize tileSize(const QFont& font);

    QString title() const { return m_title; }
    QString icon() const { return m_icon; }
    bool hasLoader() const { return bool(m_loadImage); }
    bool hasImage() const { return !m_picture.isNull() || !m_packed.isEmpty(); }
    // The picture as shown, before its corners are rounded: stretched to a square of
    // pictureSize at the device pixel ratio of its load; none while the placeholder shows.
    std::optional<QImage> image() const;
    bool isImageLoading() const { return m_isImageLoading; }
    // The spinner shows while a load runs for a tile with a loader and no picture.
    bool isSpinnerShown() const { return !hasImage() && m_loadImage && m_isImageLoading; }

    // Keeps the picture encoded (a small fraction of its pixels' size), or decoded again.
    void packImage();
    void unpackImage();
    bool isImagePacked() const { return !m_packed.isEmpty(); }

    // A kept tile takes the values of the item that now stands in its place; its picture stays.
    void setTitle(const QString& title);
    void setIcon(const QString& icon);
    void setLoadImage(GalleryItem::Loader loadImage);

    // At least half of the tile has come into view.
    void becameVisible();

    QSize sizeHint() const override;

    // The source stretched to a square of pictureSize at the ratio.
    static QImage displayPicture(const QImage& source, qreal devicePixelRatio);

signals:
    // The tile now holds its picture decoded (a load brought it, or it was unpacked).
    void imageUnpacked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setImage(const std::optional<ArtworkImage>& image);
    void setImageLoading(bool loading);

    QString m_title;
    QString m_icon;
    QImage m_picture;   // decoded, display size; null when packed or none
    QByteArray m_packed; // encoded form while packed
    GalleryItem::Loader m_loadImage;
    bool m_isImageLoading = false;
    QTimer* m_spinnerTimer = nullptr;
    int m_spinnerStep = 0;
};
