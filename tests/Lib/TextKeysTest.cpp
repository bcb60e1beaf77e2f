/*
 * Checks TextKeys: fold lowercases text and removes diacritics and compatibility forms, and
 * contains matches folded text. compare is a locale collation that ignores case and orders runs of
 * digits by their value, and sortKey gives bytes that sort the same way. collationLocale follows
 * the system locale but uses en_US under the C locale, and collationIdentity starts with that
 * locale.
 */
#include "Lib/TextKeys.h"

#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

int sign(int v)
{
    // Reduces a comparison result to -1, 0 or 1, since only its sign matters.
    return (v > 0) - (v < 0);
}

TEST(TextKeysTest, FoldDropsCaseMarksAndCompatibilityForms)
{
    // Covers decomposed accents, full-width letters and the "fi" ligature becoming plain letters,
    // while an emoji outside the basic plane is kept as its pair of code units.
    const struct {
        QString text;
        QString folded;
    } cases[] = {
        {QStringLiteral("Café"), QStringLiteral("cafe")},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("cafe")},                       // decomposed input
        {QStringLiteral("ÅNGSTRÖM"), QStringLiteral("angstrom")},
        {QStringLiteral("Ｂｅａｔｌｅｓ"), QStringLiteral("beatles")},               // full-width letters
        {QStringLiteral("\uFB01re"), QStringLiteral("fire")},                          // "fi" ligature
        {QStringLiteral("Björk \U0001F3B5"), QStringLiteral("bjork \U0001F3B5")}, // astral char kept whole
        {QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextKeys::fold(c.text), c.folded) << c.text.toStdString();
}

TEST(TextKeysTest, ContainsIgnoresCaseAndDiacritics)
{
    const struct {
        QString haystack;
        QString needle;
        bool found;
    } cases[] = {
        {QStringLiteral("Café del Mar"), QStringLiteral("cafe"), true},
        {QStringLiteral("cafe del mar"), QStringLiteral("CAFÉ"), true},
        {QStringLiteral("Motörhead"), QStringLiteral("torh"), true},
        {QStringLiteral("Abba"), QStringLiteral("abc"), false},
        {QStringLiteral("Abba"), QString(), false}, // an empty search matches nothing
        {QString(), QStringLiteral("a"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextKeys::contains(c.haystack, c.needle), c.found)
            << c.haystack.toStdString() << " / " << c.needle.toStdString();
}

TEST(TextKeysTest, ComparisonIsLocalizedCaseInsensitiveAndDigitAware)
{
    // Digits compare by value, so 2 comes before 10.
    EXPECT_LT(TextKeys::compare(QStringLiteral("Track 2"), QStringLiteral("Track 10")), 0);
    EXPECT_EQ(TextKeys::compare(QStringLiteral("ABBA"), QStringLiteral("abba")), 0);
    // In code-point order "B" would sort before "a".
    EXPECT_LT(TextKeys::compare(QStringLiteral("apple"), QStringLiteral("Banana")), 0); // not code-point order
    EXPECT_LT(TextKeys::compare(QStringLiteral("Éclair"), QStringLiteral("Eggs")), 0);

    QStringList titles = {QStringLiteral("track 10"), QStringLiteral("Zebra"), QStringLiteral("Track 2"),
                          QStringLiteral("apple"), QStringLiteral("Track 1")};
    std::sort(titles.begin(), titles.end(),
              [](const QString& a, const QString& b) { return TextKeys::compare(a, b) < 0; });
    // The digit rule holds across case too: "Track 2" comes before "track 10".
    EXPECT_EQ(titles, (QStringList{QStringLiteral("apple"), QStringLiteral("Track 1"), QStringLiteral("Track 2"),
                                   QStringLiteral("track 10"), QStringLiteral("Zebra")}));
}

TEST(TextKeysTest, SortKeysOrderAsTheComparison)
{
    const QStringList texts = {QStringLiteral("Track 2"), QStringLiteral("Track 10"), QStringLiteral("track 1"),
                               QStringLiteral("ABBA"), QStringLiteral("abba"), QStringLiteral("Åsa"),
                               QStringLiteral("Zoe"), QStringLiteral("zoë"), QStringLiteral("Éclair"),
                               QStringLiteral("10cc"), QStringLiteral("9 Lives"), QString(),
                               QStringLiteral("!!!"), QStringLiteral("Ｂｅａｔｌｅｓ"), QStringLiteral("Beatles"),
                               QStringLiteral("東京事変"), QStringLiteral("Sigur Rós")};
    // Every ordered pair is tried, including each text with itself and the empty string, so equal
    // texts such as "ABBA" and "abba" must also get keys that compare equal.
    for (const QString& a : texts) {
        for (const QString& b : texts) {
            const QByteArray ka = TextKeys::sortKey(a);
            const QByteArray kb = TextKeys::sortKey(b);
            EXPECT_EQ(sign(ka.compare(kb)), sign(TextKeys::compare(a, b)))
                << a.toStdString() << " vs " << b.toStdString();
        }
    }
}

TEST(TextKeysTest, CLocaleFallsBackToNeutralLocale)
{
    if (QLocale::system().language() == QLocale::C)
        EXPECT_EQ(TextKeys::collationLocale(), QStringLiteral("en_US"));
    else
        EXPECT_EQ(TextKeys::collationLocale(), QLocale::system().name());
    // The identity must start with the locale name found above.
    EXPECT_TRUE(TextKeys::collationIdentity().startsWith(TextKeys::collationLocale()));
}

} // namespace
