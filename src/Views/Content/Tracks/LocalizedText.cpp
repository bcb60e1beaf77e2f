/*
 * Looks up texts in the "Localizable" translation context and fills printf-style specifiers,
 * scanning the format once from left to right.
 */
#include "Views/Content/Tracks/LocalizedText.h"

#include <QCoreApplication>

namespace LocalizedText {

QString text(const char* key)
{
    return QCoreApplication::translate("Localizable", key);
}

QString format(const QString& format, const QStringList& values)
{
    static const QLatin1StringView specifiers[] = {QLatin1StringView("%@"), QLatin1StringView("%lld"),
                                                   QLatin1StringView("%lf")};
    QString out;
    out.reserve(format.size() + 16);
    qsizetype next = 0;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%')) {
            out.append(c);
            ++i;
            continue;
        }
        // Checked before the specifiers, so "%%@" gives a literal "%@" and no value.
        if (format.mid(i, 2) == QLatin1String("%%")) {
            out.append(QLatin1Char('%'));
            i += 2;
            continue;
        }
        bool matched = false;
        for (const QLatin1StringView spec : specifiers) {
            if (QStringView(format).mid(i, spec.size()) == spec) {
                // next advances even past the last value, so extra specifiers produce nothing: "%@
                // of %@" with the value "x" gives "x of ".
                if (next < values.size())
                    out.append(values.at(next));
                ++next;
                i += spec.size();
                matched = true;
                break;
            }
        }
        // A percent sign that starts no known specifier is copied as it stands.
        if (!matched) {
            out.append(c);
            ++i;
        }
    }
    return out;
}

QString formatted(const char* key, const QStringList& values)
{
    return format(text(key), values);
}

} // namespace LocalizedText
