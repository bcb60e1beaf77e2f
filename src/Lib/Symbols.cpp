#include "Lib/Symbols.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace Symbols {

namespace {

// Built once on first call; an unmapped name yields an empty string, which sends pixmap() to the
// drawn shapes.
const QHash<QString, QString>& themeNames()
{
    static const QHash<QString, QString> names{
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start-symbolic")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause-symbolic")},
        {QStringLiteral("backward.fill"), QStringLiteral("media-skip-backward-symbolic")},
        {QStringLiteral("forward.fill"), QStringLiteral("media-skip-forward-symbolic")},
        {QStringLiteral("shuffle"), QStringLiteral("media-playlist-shuffle-symbolic")},
        {QStringLiteral("repeat"), QStringLiteral("media-playlist-repeat-symbolic")},
        {QStringLiteral("speaker.fill"), QStringLiteral("audio-volume-muted-symbolic")},
        {QStringLiteral("speaker.wave.1.fill"), QStringLiteral("audio-volume-low-symbolic")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("audio-volume-medium-symbolic")},
        {QStringLiteral("speaker.wave.3.fill"), QStringLiteral("audio-volume-high-symbolic")},
        {QStringLiteral("music.quarternote.3"), QStringLiteral("audio-x-generic-symbolic")},
        {QStringLiteral("music.note"), QStringLiteral("emblem-music-symbolic")},
        {QStringLiteral("music.note.list"), QStringLiteral("view-list-symbolic")},
        {QStringLiteral("music.microphone"), QStringLiteral("audio-input-microphone-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("plus"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("text.magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        // "xmark.circle.fill", "music.note.square.stack.fill" (a stack of notes) and "guitars.fill"
        // have no counterpart in the theme: they are drawn.
    };
    return names;
}

// Clears the shape out of what is drawn so far.
void knockOut(QPainter& p, const QPainterPath& shape)
{
    // In Clear mode the brush colour does not matter: covered pixels become fully transparent.
    // save()/restore() give the caller back its composition mode.
    p.save();
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.setBrush(Qt::black);
    p.drawPath(shape);
    p.restore();
}

// Two beamed eighth notes cut out of a card, with the edges of two more cards behind it.
void drawNoteStack(QPainter& p, qreal s)
{
    // Card strips are whole pixels, at least one, so they stay crisp at small sizes: at s = 16,
    // bar = round(1.28) = 1 and gap = max(1, round(0.8)) = 1.
    const qreal bar = std::max(1.0, std::round(0.08 * s));
    const qreal gap = std::max(1.0, std::round(0.05 * s));
    // The front card starts below both strips: at s = 16, front = round(0.96) + 2 × (1 + 1) = 5.
    const qreal front = std::round(0.06 * s) + 2 * (bar + gap);
    QPainterPath cards;
    cards.addRoundedRect(QRectF(0.26 * s, std::round(0.06 * s), 0.48 * s, bar), bar / 2, bar / 2);
    cards.addRoundedRect(QRectF(0.16 * s, std::round(0.06 * s) + bar + gap, 0.68 * s, bar), bar / 2, bar / 2);
    cards.addRoundedRect(QRectF(0.06 * s, front, 0.88 * s, 0.96 * s - front), 0.12 * s, 0.12 * s);
    p.drawPath(cards);

    // Heads, stems up their right side and a beam across the stem tops, cut out of the front card.
    const qreal h = 0.96 * s - front;
    const auto y = [&](qreal f) { return front + f * h; };
    const qreal rx = 0.1 * s;
    const qreal ry = 0.075 * s;
    const qreal stem = std::max(1.0, 0.07 * s);
    const qreal beam = 0.11 * s;
    struct Note
    {
        QPointF head;
        qreal top;
    };
    // Fractions run down the front card; the second note sits higher, so the beam slopes up to the
    // right.
    const Note notes[] = {{{0.36 * s, y(0.74)}, y(0.22)}, {{0.64 * s, y(0.66)}, y(0.14)}};
    QPainterPath cut;
    // WindingFill keeps overlapping heads, stems and beam solid instead of cancelling where they
    // overlap.
    cut.setFillRule(Qt::WindingFill);
    for (const Note& note : notes) {
        cut.addEllipse(note.head, rx, ry);
        // Each stem's right edge meets its head's rightmost point, and the stem runs from the top
        // row down to the head centre.
        cut.addRect(QRectF(note.head.x() + rx - stem, note.top, stem, note.head.y() - note.top));
    }
    const qreal from = notes[0].head.x() + rx - stem;
    const qreal to = notes[1].head.x() + rx;
    cut.addPolygon(QPolygonF({QPointF(from, notes[0].top), QPointF(to, notes[1].top),
                              QPointF(to, notes[1].top + beam), QPointF(from, notes[0].top + beam)}));
    knockOut(p, cut);
}

// A guitar leaning to the right: its body with the sound hole cut out, the neck and the head.
void drawGuitar(QPainter& p, qreal s)
{
    p.save();
    // Shapes below use a unit space centred on the pixmap and turned 45° clockwise, so the neck,
    // at negative y, points up and to the right.
    p.translate(0.5 * s, 0.5 * s);
    p.rotate(45);
    p.scale(s, s);
    QPainterPath guitar;
    guitar.setFillRule(Qt::WindingFill);
    guitar.addEllipse(QPointF(0, 0.3), 0.24, 0.23);   // lower bout
    guitar.addEllipse(QPointF(0, 0.02), 0.18, 0.17);  // upper bout
    guitar.addRect(QRectF(-0.15, 0.02, 0.3, 0.28));  // waist
    guitar.addRect(QRectF(-0.055, -0.47, 0.11, 0.5)); // neck
    guitar.addRoundedRect(QRectF(-0.085, -0.6, 0.17, 0.15), 0.03, 0.03); // head
    p.drawPath(guitar);
    QPainterPath cut;
    cut.addEllipse(QPointF(0, 0.08), 0.075, 0.075); // sound hole
    cut.addRect(QRectF(-0.1, 0.34, 0.2, 0.05));      // bridge
    // Knocked out while the transform is still active, so the hole and bridge line up with the
    // body.
    knockOut(p, cut);
    p.restore();
}

// Simple drawn stand-ins, used when no icon theme provides the symbol.
void drawFallback(QPainter& p, const QString& symbol, const QColor& color, qreal s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    QPainterPath path;
    if (symbol == QLatin1String("play.fill")) {
        path.moveTo(0.25 * s, 0.15 * s);
        path.lineTo(0.85 * s, 0.5 * s);
        path.lineTo(0.25 * s, 0.85 * s);
        path.closeSubpath();
    } else if (symbol == QLatin1String("pause.fill")) {
        path.addRect(0.22 * s, 0.15 * s, 0.2 * s, 0.7 * s);
        path.addRect(0.58 * s, 0.15 * s, 0.2 * s, 0.7 * s);
    } else if (symbol == QLatin1String("forward.fill") || symbol == QLatin1String("backward.fill")) {
        const bool fwd = symbol == QLatin1String("forward.fill");
        for (int i = 0; i < 2; ++i) {
            // Each triangle is 0.4 s wide, starting at 0.1 s and 0.5 s, so the first tip meets the
            // second base; backward mirrors each within its box.
            const qreal x0 = (0.1 + 0.4 * i) * s;
            QPolygonF tri;
            if (fwd)
                tri << QPointF(x0, 0.2 * s) << QPointF(x0 + 0.4 * s, 0.5 * s) << QPointF(x0, 0.8 * s);
            else
                tri << QPointF(x0 + 0.4 * s, 0.2 * s) << QPointF(x0, 0.5 * s) << QPointF(x0 + 0.4 * s, 0.8 * s);
            path.addPolygon(tri);
            path.closeSubpath();
        }
    } else if (symbol == QLatin1String("xmark.circle.fill")) {
        // A disc with a cross knocked out of it.
        path.addEllipse(QRectF(0.04 * s, 0.04 * s, 0.92 * s, 0.92 * s));
        p.drawPath(path);
        // Clear mode erases the round-capped strokes, leaving a cross-shaped hole; SourceOver is
        // restored by hand because this branch returns before the shared drawPath.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, 0.12 * s, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0.34 * s, 0.34 * s), QPointF(0.66 * s, 0.66 * s));
        p.drawLine(QPointF(0.66 * s, 0.34 * s), QPointF(0.34 * s, 0.66 * s));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    } else if (symbol == QLatin1String("music.note.square.stack.fill")) {
        drawNoteStack(p, s);
        return;
    } else if (symbol == QLatin1String("guitars.fill")) {
        drawGuitar(p, s);
        return;
    } else {
        // Any other name, including a mapped one whose icon the theme lacks, gets a rounded
        // square.
        path.addRoundedRect(QRectF(0.15 * s, 0.15 * s, 0.7 * s, 0.7 * s), 0.15 * s, 0.15 * s);
    }
    p.drawPath(path);
}

} // namespace

QString themeName(const QString& symbol)
{
    // Platforms without a theme of their own (offscreen, minimal sessions) still find the icons.
    static const bool themed = [] {
        // Done once per process: each data directory's icons folder is appended after the existing
        // search paths unless already listed.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                            QStringLiteral("icons"), QStandardPaths::LocateDirectory))
            if (!paths.contains(dir))
                paths.append(dir);
        QIcon::setThemeSearchPaths(paths);
        // An empty or bare hicolor theme is replaced by a fixed named theme, which also becomes
        // the fallback for icons the current theme lacks.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    Q_UNUSED(themed);
    return themeNames().value(symbol);
}

QPixmap pixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio)
{
    // Sized in device pixels, at least one: size 16 at ratio 1.5 gives a 24 × 24 pixmap.
    const int px = qMax(1, qRound(size * devicePixelRatio));
    QPixmap out(px, px);
    out.fill(Qt::transparent);
    const QString name = themeName(symbol);
    const QIcon themed = name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // QIcon::fromTheme gives a null icon when no theme file matches, so such symbols fall through
    // to the drawn shapes.
    if (!themed.isNull()) {
        themed.paint(&p, QRect(0, 0, px, px));
        // Tint: keep the icon's alpha, replace its colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), color);
    } else {
        drawFallback(p, symbol, color, px);
    }
    p.end();
    // Set after painting so the pixmap lays out at size logical pixels: 32 device pixels at ratio
    // 2 show as 16.
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

QIcon icon(const QString& symbol, const QColor& color, int size)
{
    QIcon result;
    QColor disabled = color;
    // Disabled is the same colour at 30% of its opacity: alpha 1.0 becomes 0.3.
    disabled.setAlphaF(color.alphaF() * 0.3);
    for (const qreal dpr : {1.0, 2.0}) {
        result.addPixmap(pixmap(symbol, size, color, dpr), QIcon::Normal);
        result.addPixmap(pixmap(symbol, size, disabled, dpr), QIcon::Disabled);
    }
    return result;
}

void apply(QAbstractButton* button, const QString& symbol, int size, const QColor& color)
{
    button->setIcon(icon(symbol, color, size));
    button->setIconSize(QSize(size, size));
    // The recorded name lets of() report which symbol the widget shows.
    button->setProperty(Property, symbol);
}

void apply(QLabel* label, const QString& symbol, int size, const QColor& color)
{
    label->setPixmap(pixmap(symbol, size, color, label->devicePixelRatioF()));
    label->setProperty(Property, symbol);
}

QString of(const QObject* widget)
{
    // A null widget, or one never given to apply(), gives an empty string.
    return widget ? widget->property(Property).toString() : QString();
}

} // namespace Symbols
