/*
 * Checks LocalizedText::format, which fills the %@, %lld and %lf specifiers from the values in one
 * left-to-right pass. It turns %% into %, leaves %d, a lone % and text inserted from a value as
 * they are, and fills a specifier that has no value with empty text. text returns an untranslated
 * key unchanged.
 */
#include "Views/Content/Tracks/LocalizedText.h"

#include <gtest/gtest.h>

TEST(LocalizedTextTest, FillsSpecifiersInOnePass)
{
    struct Case
    {
        QString format;
        QStringList values;
        QString expected;
    };
    const QList<Case> cases = {
        {"%@ (%@%lld)", {"Genres", "2/", "12"}, "Genres (2/12)"},
        {"%@ (%@%lld)", {"Genres", "", "12"}, "Genres (12)"},
        // A value holding specifiers or Qt's own markers stays as it is.
        {"Search results for \"%@\"", {"%1 %@ %lld %%"}, "Search results for \"%1 %@ %lld %%\""},
        {"%lf s", {"2.5"}, "2.5 s"},
        {"100%% of %lld", {"7"}, "100% of 7"},
        {"%@ and %@", {"one"}, "one and "},
        {"50% off %d", {"x"}, "50% off %d"},
        {"trailing %", {}, "trailing %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalizedText::format(c.format, c.values), c.expected) << c.expected.toStdString();
    EXPECT_EQ(LocalizedText::text("Play next"), "Play next");
}
