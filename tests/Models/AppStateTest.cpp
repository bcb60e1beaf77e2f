/*
 * Tests AppState's search, selection and sort state. It starts empty and unfiltered. Each setter
 * emits its change signal only when the value really differs. isFiltered turns on from search text
 * or from an artist, genre or album selection, but not from a track selection or a sort order.
 * isFilteredChanged is emitted only when that flag flips.
 */
#include "Models/AppState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {
const PersistentId a1(PersistentId::Entity::Artist, 1);
const PersistentId g1(PersistentId::Entity::Genre, 1);
const PersistentId al1(PersistentId::Entity::Album, 1);
const PersistentId t1(PersistentId::Entity::Track, 1);
} // namespace

TEST(AppStateTest, StartsEmptyAndUnfiltered)
{
    AppState s;
    EXPECT_TRUE(s.sortOrder().isEmpty());
    EXPECT_TRUE(s.searchText().isEmpty());
    EXPECT_TRUE(s.selectedTracks().isEmpty());
    EXPECT_FALSE(s.isFiltered());
}

TEST(AppStateTest, IsFilteredRules)
{
    struct Case
    {
        const char* name;
        std::function<void(AppState&)> apply;
        bool filtered;
    };
    // Each case starts from a fresh AppState, so exactly one flip is expected when the case makes
    // it filtered and none otherwise; a lone space already counts as search text.
    const std::vector<Case> cases = {
        {"tracks only", [](AppState& s) { s.setSelectedTracks({t1}); }, false},
        {"sort only", [](AppState& s) { s.setSortOrder({TrackSortKey{TrackSortKey::Field::Title, TrackSortKey::Order::Descending}}); }, false},
        {"single blank search", [](AppState& s) { s.setSearchText(QStringLiteral(" ")); }, true},
        {"artist", [](AppState& s) { s.setSelectedArtists({a1}); }, true},
        {"genre", [](AppState& s) { s.setSelectedGenres({g1}); }, true},
        {"album", [](AppState& s) { s.setSelectedAlbums({al1}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppState s;
        // The spy is attached before the setter runs, so it counts the flip caused by this case
        // alone.
        QSignalSpy flips(&s, &AppState::isFilteredChanged);
        c.apply(s);
        EXPECT_EQ(s.isFiltered(), c.filtered);
        EXPECT_EQ(flips.count(), c.filtered ? 1 : 0);
    }
}

TEST(AppStateTest, NotifiesOnlyOnRealChange)
{
    AppState s;
    QSignalSpy search(&s, &AppState::searchTextChanged);
    QSignalSpy artists(&s, &AppState::selectedArtistsChanged);
    QSignalSpy sort(&s, &AppState::sortOrderChanged);
    QSignalSpy filtered(&s, &AppState::isFilteredChanged);

    s.setSearchText(QStringLiteral("abba"));
    s.setSearchText(QStringLiteral("abba"));
    EXPECT_EQ(search.count(), 1);

    const PersistentId a2(PersistentId::Entity::Artist, 2);
    s.setSelectedArtists({a1, a2});
    // The same ids in another order count as the same selection, so no second notification is
    // sent.
    s.setSelectedArtists({a2, a1}); // same members
    EXPECT_EQ(artists.count(), 1);
    EXPECT_EQ(filtered.count(), 1); // search already made it filtered; artists changed nothing

    TrackSortKey title{TrackSortKey::Field::Title, TrackSortKey::Order::Ascending};
    s.setSortOrder({title});
    s.setSortOrder({title});
    title.order = TrackSortKey::Order::Descending;
    s.setSortOrder({title});
    // The repeated identical key is ignored, and the change to descending is not, giving two.
    EXPECT_EQ(sort.count(), 2);

    s.setSearchText(QString());
    s.setSelectedArtists({});
    EXPECT_FALSE(s.isFiltered());
    // Clearing the search still leaves artists selected, so filtering ends only when the artists
    // are cleared too, which is the second flip.
    EXPECT_EQ(filtered.count(), 2);
}
