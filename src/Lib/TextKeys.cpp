/*
 * Keeps two matching orders over one locale chosen once per process: compare() uses a per-thread
 * QCollator and sortKey() a per-thread ICU collator set to case-insensitive, accent-sensitive,
 * numeric rules with punctuation counted. fold() and contains() give accent- and case-insensitive
 * substring search, and collationIdentity() names the locale and collator versions that stored
 * keys depend on.
 */
#include "Lib/TextKeys.h"

#include <QCollator>
#include <QLocale>

#include <unicode/ucol.h>
#include <unicode/uvernum.h>

#include <cstring>

namespace {

QLocale chooseLocale()
{
    const QLocale system = QLocale::system();
    // The C/POSIX locale would mean raw code-point order; use a neutral one instead.
    if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return system;
}

const QLocale& locale()
{
    // Chosen once; later changes to the system locale do not reach comparisons.
    static const QLocale chosen = chooseLocale();
    return chosen;
}

// The comparison used by the LOCALIZED collation.
QCollator& collator()
{
    // Each thread builds its own collator on first use, so comparisons need no locking.
    thread_local QCollator instance = [] {
        QCollator c(locale());
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        c.setIgnorePunctuation(false);
        return c;
    }();
    return instance;
}

// The same rules as collator() (ICU strength secondary, numeric collation), used directly because
// QCollator's sort keys do not expose their bytes.
class IcuCollator
{
public:
    IcuCollator()
    {
        UErrorCode status = U_ZERO_ERROR;
        // If the locale cannot be opened, a second open with an empty name is tried; if both fail,
        // get() stays null.
        m_collator = ucol_open(locale().name().toLatin1().constData(), &status);
        if (U_FAILURE(status) || !m_collator) {
            status = U_ZERO_ERROR;
            m_collator = ucol_open("", &status);
        }
        if (!m_collator)
            return;
        status = U_ZERO_ERROR;
        ucol_setAttribute(m_collator, UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
        // Secondary strength ignores case but not accents; non-ignorable makes spaces and
        // punctuation count, matching setIgnorePunctuation(false).
        ucol_setAttribute(m_collator, UCOL_STRENGTH, UCOL_SECONDARY, &status);
        ucol_setAttribute(m_collator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        ucol_setAttribute(m_collator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
    }
    ~IcuCollator()
    {
        if (m_collator)
            ucol_close(m_collator);
    }
    IcuCollator(const IcuCollator&) = delete;
    IcuCollator& operator=(const IcuCollator&) = delete;

    UCollator* get() const { return m_collator; }

private:
    UCollator* m_collator = nullptr;
};

UCollator* icuCollator()
{
    thread_local IcuCollator instance;
    return instance.get();
}

} // namespace

namespace TextKeys {

QString fold(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString kept;
    kept.reserve(decomposed.size());
    const qsizetype n = decomposed.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = decomposed.at(i);
        // Surrogate pairs are joined into one code point so characters beyond the BMP get their
        // real category.
        char32_t codePoint = c.unicode();
        qsizetype width = 1;
        if (c.isHighSurrogate() && i + 1 < n && decomposed.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(c, decomposed.at(i + 1));
            width = 2;
        }
        // After NFKD, accents are separate non-spacing marks: "é" becomes "e" plus a combining
        // accent, and only "e" is kept.
        if (QChar::category(codePoint) != QChar::Mark_NonSpacing)
            kept.append(decomposed.constData() + i, width);
        i += width - 1;
    }
    return kept.toCaseFolded();
}

bool contains(const QString& haystack, const QString& needle)
{
    // Needles that fold to nothing, such as a lone combining mark, also match nothing.
    if (needle.isEmpty())
        return false;
    const QString foldedNeedle = fold(needle);
    if (foldedNeedle.isEmpty())
        return false;
    return fold(haystack).contains(foldedNeedle);
}

int compare(const QString& a, const QString& b)
{
    return collator().compare(a, b);
}

QByteArray sortKey(const QString& text)
{
    UCollator* c = icuCollator();
    // Without a collator the UTF-8 bytes are the key, ordering by code point.
    if (!c)
        return text.toUtf8();
    const auto* chars = reinterpret_cast<const UChar*>(text.utf16());
    const int32_t length = int32_t(text.size());
    // First try 4 bytes per UTF-16 unit, at least 64; ucol_getSortKey returns the full length
    // needed, so a short buffer is grown to exactly that and filled again.
    QByteArray key(qMax<qsizetype>(64, text.size() * 4), Qt::Uninitialized);
    int32_t needed = ucol_getSortKey(c, chars, length, reinterpret_cast<uint8_t*>(key.data()),
                                     int32_t(key.size()));
    if (needed > key.size()) {
        key.resize(needed);
        needed = ucol_getSortKey(c, chars, length, reinterpret_cast<uint8_t*>(key.data()), needed);
    }
    // Drop the terminating zero byte: memcmp with the shorter-first rule gives the same order.
    key.resize(qMax(0, needed - 1));
    return key;
}

QString collationLocale()
{
    return locale().name();
}

QString collationIdentity()
{
    QString identity = collationLocale() + QStringLiteral(" icu ") + QStringLiteral(U_ICU_VERSION);
    if (UCollator* c = icuCollator()) {
        UVersionInfo version;
        ucol_getVersion(c, version);
        char text[U_MAX_VERSION_STRING_LENGTH] = {};
        u_versionToString(version, text);
        identity += QStringLiteral(" collator ") + QLatin1String(text);
    }
    return identity;
}

} // namespace TextKeys
