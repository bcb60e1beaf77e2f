#pragma once

#include "Models/Track.h"
#include "Services/ArtDealer.h"

#include <QPixmap>
#include <QWidget>

#include <optional>

// The current track's picture, stretched to a 250 px square with rounded corners, or a
// placeholder note on the window colour while there is none. Asks the artwork service anew at
// every change of the track; the picture stays while a request runs and when the track goes.
class ArtworkView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int Side = 250;
    static constexpr int Radius = 10;
    static constexpr int PlaceholderSymbolSize = 30;
    static inline const QString PlaceholderSymbol = QStringLiteral("music.quarternote.3");

    // A view without a service shows the placeholder and asks for nothing. When a track is
    // current already, its picture is asked for at once.
    ArtworkView(ArtDealer* artDealer, const std::optional<Track>& currentTrack, QWidget* parent = nullptr);

    void setCurrentTrack(const std::optional<Track>& track);

    const std::optional<ArtworkImage>& artwork() const { return m_artwork; }
    // Requests sent and not answered yet.
    int pendingRequests() const { return m_pending; }

    QSize sizeHint() const override { return QSize(Side, Side); }
    // The picture or the placeholder, drawn for the given device pixel ratio.
    QPixmap render(qreal devicePixelRatio) const;

signals:
    void artworkChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void request(const PersistentId& id);
    void setArtwork(std::optional<ArtworkImage> artwork);

    ArtDealer* m_artDealer;
    std::optional<ArtworkImage> m_artwork;
    // Only the answer to the latest request is shown; earlier answers are dropped.
    quint64 m_latestRequest = 0;
    int m_pending = 0;
    QPixmap m_rendered; // artwork or placeholder at the device pixel ratio it was drawn for
};
