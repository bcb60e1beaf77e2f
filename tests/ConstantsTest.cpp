/*
 * Checks the library sections: there are four, in sidebar order with their raw names, their ids
 * are distinct and start with "library:", and a sample id and icon are right. fromRawValue must
 * match raw names exactly.
 */
#include "Constants.h"

#include <QSet>

#include <gtest/gtest.h>

TEST(ConstantsTest, SectionsInSidebarOrderWithDistinctIds)
{
    const QList<LibraryViews> all = LibraryViewsInfo::allCases();
    ASSERT_EQ(all.size(), 4);
    QStringList names;
    QSet<SectionId> ids;
    for (LibraryViews section : all) {
        names << LibraryViewsInfo::rawValue(section);
        ids.insert(LibraryViewsInfo::id(section));
        EXPECT_TRUE(LibraryViewsInfo::id(section).startsWith("library:"));
    }
    EXPECT_EQ(names, QStringList({"Genres", "Artists", "Albums", "Tracks"}));
    // Four entries in the set means no two sections share an id.
    EXPECT_EQ(ids.size(), 4);
    EXPECT_EQ(LibraryViewsInfo::id(LibraryViews::tracks), "library:tracks");
    EXPECT_EQ(LibraryViewsInfo::icon(LibraryViews::albums), "music.note.square.stack.fill");
}

TEST(ConstantsTest, FromRawValueIsExact)
{
    EXPECT_EQ(LibraryViewsInfo::fromRawValue("Tracks"), LibraryViews::tracks);
    // Matching is sensitive to case and to extra spaces, and the empty name matches nothing.
    EXPECT_EQ(LibraryViewsInfo::fromRawValue("tracks"), std::nullopt);
    EXPECT_EQ(LibraryViewsInfo::fromRawValue("Tracks "), std::nullopt);
    EXPECT_EQ(LibraryViewsInfo::fromRawValue(""), std::nullopt);
}
