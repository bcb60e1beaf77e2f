#include "Lib/Symbols.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>

namespace Symbols {

namespace {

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
        {QStringLiteral("music.note.square.stack.fill"), QStringLiteral("media-optical-cd-audio-symbolic")},
        {QStringLiteral("guitars.fill"), QStringLiteral("applications-multimedia-symbolic")},
        {QStringLiteral("folder"), QStringLiteral("folder-symbolic")},
        {QStringLiteral("plus"), QStringLiteral("list-add-symbolic")},
        {QStringLiteral("text.magnifyingglass"), QStringLiteral("edit-find-symbolic")},
        // "xmark.circle.fill" has no counterpart in the theme: it is drawn.
    };
    return names;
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
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(QPen(Qt::black, 0.12 * s, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(0.34 * s, 0.34 * s), QPointF(0.66 * s, 0.66 * s));
        p.drawLine(QPointF(0.66 * s, 0.34 * s), QPointF(0.34 * s, 0.66 * s));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return;
    } else {
        path.addRoundedRect(QRectF(0.15 * s, 0.15 * s, 0.7 * s, 0.7 * s), 0.15 * s, 0.15 * s);
    }
    p.drawPath(path);
}

} // namespace

QString themeName(const QString& symbol)
{
    // Platforms without a theme of their own (offscreen, minimal sessions) still find the icons.
    static const bool themed = [] {
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                            QStringLiteral("icons"), QStandardPaths::LocateDirectory))
            if (!paths.contains(dir))
                paths.append(dir);
        QIcon::setThemeSearchPaths(paths);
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
    const int px = qMax(1, qRound(size * devicePixelRatio));
    QPixmap out(px, px);
    out.fill(Qt::transparent);
    const QString name = themeName(symbol);
    const QIcon themed = name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    if (!themed.isNull()) {
        themed.paint(&p, QRect(0, 0, px, px));
        // Tint: keep the icon's alpha, replace its colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(out.rect(), color);
    } else {
        drawFallback(p, symbol, color, px);
    }
    p.end();
    out.setDevicePixelRatio(devicePixelRatio);
    return out;
}

QIcon icon(const QString& symbol, const QColor& color, int size)
{
    QIcon result;
    QColor disabled = color;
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
    button->setProperty(Property, symbol);
}

void apply(QLabel* label, const QString& symbol, int size, const QColor& color)
{
    label->setPixmap(pixmap(symbol, size, color, label->devicePixelRatioF()));
    label->setProperty(Property, symbol);
}

QString of(const QObject* widget)
{
    return widget ? widget->property(Property).toString() : QString();
}

} // namespace Symbols
