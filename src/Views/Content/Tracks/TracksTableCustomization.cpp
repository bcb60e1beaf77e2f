/*
 * Converts the column layout to and from compact JSON: one object per customisation id, holding
 * optional "position" and "width" numbers and a "visible" flag. Decoding is lenient. It keeps each
 * field that validates and leaves defaults for the rest, so damaged preferences degrade to the
 * default layout for the affected columns only.
 */
#include "Views/Content/Tracks/TracksTableCustomization.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {

// A whole number in 0..limit, or none.
std::optional<int> wholeNumber(const QJsonValue& value, int limit)
{
    // Only JSON numbers pass. Fractions, NaN, infinities and values outside 0..limit give none;
    // for example, 3.5, -1 and 1001 for a position are all rejected.
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) || number < 0 || number > limit)
        return std::nullopt;
    return int(number);
}

} // namespace

TracksTableCustomization TracksTableCustomization::decode(const QString& text)
{
    TracksTableCustomization result;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return result;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isObject())
            continue;
        const QJsonObject entry = it.value().toObject();
        Column column;
        column.position = wholeNumber(entry.value(QStringLiteral("position")), 1000);
        if (entry.value(QStringLiteral("visible")).isBool())
            column.visible = entry.value(QStringLiteral("visible")).toBool();
        const std::optional<int> width = wholeNumber(entry.value(QStringLiteral("width")), 100000);
        // A width of 0 passes wholeNumber but is dropped here, which keeps every stored width
        // positive.
        if (width && *width > 0)
            column.width = width;
        result.columns.insert(it.key(), column);
    }
    return result;
}

QString TracksTableCustomization::encode() const
{
    QJsonObject object;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        QJsonObject entry;
        // An absent position or width is left out of the entry rather than written as a value, so
        // decode gives it back as none. The visible flag is written for every entry.
        if (it->position)
            entry.insert(QStringLiteral("position"), *it->position);
        entry.insert(QStringLiteral("visible"), it->visible);
        if (it->width)
            entry.insert(QStringLiteral("width"), *it->width);
        object.insert(it.key(), entry);
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
