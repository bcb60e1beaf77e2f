/*
 * Checks the track table's cell logic without any widget. TracksTableColumn::text is tested for
 * each column, given the track fields that decide it. Further tests cover duration formatting,
 * title opacity, the now-playing cell's id match, symbol and spring endpoints, and the column
 * titles and customization ids in declaration order. Each case starts from bare(), a track with
 * only an id, a UUID and a file path, and sets just the fields under test.
 */
#include "Models/Album.h"
#include "Models/Artist.h"
#include "Models/Genre.h"
#include "Views/Content/Tracks/Columns/DurationTableColumnView.h"
#include "Views/Content/Tracks/Columns/IsPlayingTableColumnView.h"
#include "Views/Content/Tracks/Columns/TitleTableColumnView.h"
#include "Views/Content/Tracks/TracksTableColumn.h"
#include "support/LibraryBrowserRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace TestSupport;
using C = TracksTableColumn;

namespace {

Track bare()
{
    return Track(PersistentId(PersistentId::Entity::Track, 1), QUuid::createUuid(), QStringLiteral("/music/a b.flac"));
}

} // namespace

// The text of each cell for the values that decide it.
TEST(TableColumnTextTest, CellTexts)
{
    struct Case
    {
        const char* name;
        int column;
        std::function<void(Track&)> set;
        QString expected;
    };
    // Builds a setter for any optional integer field through a pointer to a member of
    // Track::Fields, so one helper serves both the disc number and the bpm.
    const auto number = [](std::optional<qint64> Track::Fields::*field, std::optional<qint64> value) {
        return [field, value](Track& t) { t.edit().*field = value; };
    };
    // Sets the track number and total together, so each case fixes both.
    const auto trackNo = [](std::optional<qint64> n, std::optional<qint64> total) {
        return [n, total](Track& t) {
            t.edit().trackNumber = n;
            t.edit().trackTotal = total;
        };
    };
    // A track number shows only when it is positive, and "of total" is added only when the total
    // is positive too. Disc and bpm show zero as "0". No number is grouped into thousands. An
    // empty or missing title falls back to the path, but a lone space counts as a title.
    const QList<Case> cases = {
        {"track 3 of 12", C::TrackNumber, trackNo(3, 12), "3 of 12"},
        {"track 3, total 0", C::TrackNumber, trackNo(3, 0), "3"},
        {"track 3, no total", C::TrackNumber, trackNo(3, std::nullopt), "3"},
        {"track 0 with a total", C::TrackNumber, trackNo(0, 12), ""},
        {"track -1 with a total", C::TrackNumber, trackNo(-1, 12), ""},
        {"no track number, a total", C::TrackNumber, trackNo(std::nullopt, 12), ""},
        {"track 1200 of 1500: no grouping", C::TrackNumber, trackNo(1200, 1500), "1200 of 1500"},
        {"disc 0", C::DiscNumber, number(&Track::Fields::discNumber, 0), "0"},
        {"disc 2", C::DiscNumber, number(&Track::Fields::discNumber, 2), "2"},
        {"no disc", C::DiscNumber, number(&Track::Fields::discNumber, std::nullopt), ""},
        {"bpm 0", C::Bpm, number(&Track::Fields::bpm, 0), "0"},
        {"bpm 1200: no grouping", C::Bpm, number(&Track::Fields::bpm, 1200), "1200"},
        {"no bpm", C::Bpm, number(&Track::Fields::bpm, std::nullopt), ""},
        {"title", C::Title, [](Track& t) { t.edit().title = "Song"; }, "Song"},
        {"title of one space", C::Title, [](Track& t) { t.edit().title = " "; }, " "},
        {"empty title shows the path", C::Title, [](Track& t) { t.edit().title = ""; }, "/music/a b.flac"},
        {"no title shows the path", C::Title, [](Track&) {}, "/music/a b.flac"},
        {"artist", C::Artist, [](Track& t) { t.edit().artist = makeArtist(1, " Björk "); }, " Björk "},
        {"album title, not its artist", C::Album, [](Track& t) { t.edit().album = makeAlbum(1, "Post", "Someone"); },
         "Post"},
        {"album artist", C::AlbumArtist, [](Track& t) { t.edit().albumArtist = makeArtist(2, "Orchestra"); }, "Orchestra"},
        {"genre", C::Genre, [](Track& t) { t.edit().genre = makeGenre(3, "Jazz"); }, "Jazz"},
        {"no artist", C::Artist, [](Track&) {}, ""},
        {"no album", C::Album, [](Track&) {}, ""},
        {"no album artist", C::AlbumArtist, [](Track&) {}, ""},
        {"no genre", C::Genre, [](Track&) {}, ""},
        {"now-playing column has no text", C::IsPlaying, [](Track& t) { t.edit().title = "x"; }, ""},
    };
    // A fresh track for each case keeps one case's setter from affecting the next.
    for (const Case& c : cases) {
        Track track = bare();
        c.set(track);
        EXPECT_EQ(C::text(c.column, track), c.expected) << c.name;
    }
}

TEST(TableColumnTextTest, Durations)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Whole seconds are rounded half to even, so 184.5 and 0.5 round down while 185.5 and 1.5
    // round up. Hours appear only when the raw value is above 3600, so 3599.5 and 3600 both read
    // 60:00 while 3600.4 reads 1:00:00. A missing value, any negative value, NaN and both
    // infinities give empty text.
    const QList<std::pair<std::optional<double>, QString>> cases = {
        {0.0, "00:00"},          {59.0, "00:59"},        {185.0, "03:05"},     {185.5, "03:06"},
        {184.5, "03:04"},        {0.5, "00:00"},         {1.5, "00:02"},       {3599.5, "60:00"},
        {3600.0, "60:00"},       {3600.4, "1:00:00"},    {3725.0, "1:02:05"},  {36000.0, "10:00:00"},
        {360000.0, "100:00:00"}, {std::nullopt, ""},     {-1.0, ""},           {-0.2, ""},
        {nan, ""},               {inf, ""},              {-inf, ""},
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(DurationTableColumnView::format(seconds), expected) << (seconds ? *seconds : -999);
}

TEST(TableColumnTextTest, UntitledTracksAreFaint)
{
    Track track = bare();
    // A missing or empty title is drawn at 0.2, the same cases in which the cell shows the path. A
    // single space is drawn at full opacity.
    EXPECT_EQ(TitleTableColumnView::opacity(track), 0.2);
    track.edit().title = "";
    EXPECT_EQ(TitleTableColumnView::opacity(track), 0.2);
    track.edit().title = " ";
    EXPECT_EQ(TitleTableColumnView::opacity(track), 1.0);
}

TEST(TableColumnTextTest, NowPlayingCell)
{
    const Track row = bare();
    Track other = bare();
    // The two tracks differ only in the id's row.
    other.edit().id.row = 2;
    EXPECT_TRUE(IsPlayingTableColumnView::isPlaying(row, row));
    Track sameIdOtherFields = row;
    sameIdOtherFields.edit().title = "changed";
    // Tracks match by id alone, so a changed title still counts as the playing row.
    EXPECT_TRUE(IsPlayingTableColumnView::isPlaying(sameIdOtherFields, row));
    EXPECT_FALSE(IsPlayingTableColumnView::isPlaying(other, row));
    EXPECT_FALSE(IsPlayingTableColumnView::isPlaying(std::nullopt, row));
    EXPECT_EQ(IsPlayingTableColumnView::symbolName(true), "play.fill");
    EXPECT_EQ(IsPlayingTableColumnView::symbolName(false), "pause.fill");
    // The spring curve is checked only at its ends, 0 and 1.
    EXPECT_EQ(IsPlayingTableColumnView::spring(0.0), 0.0);
    EXPECT_EQ(IsPlayingTableColumnView::spring(1.0), 1.0);
}

TEST(TableColumnTextTest, ColumnsInDeclarationOrder)
{
    QStringList titles, ids;
    // Index c must give the same column through title() and all(). The now-playing column comes
    // first, with an empty title and an empty id.
    for (int c = 0; c < C::Count; ++c) {
        titles.append(C::title(c));
        ids.append(C::all().at(c).customizationId);
    }
    EXPECT_EQ(titles, QStringList({"", "Track No.", "Disc No.", "Duration", "Title", "Artist", "Album",
                                   "Album artist", "Genre", "BPM"}));
    EXPECT_EQ(ids, QStringList({"", "trackNumber", "discNumber", "duration", "title", "artist", "album",
                                "albumArtist", "genre", "bpm"}));
}
