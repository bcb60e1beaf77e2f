/*
 * Checks through SQLite's EXPLAIN QUERY PLAN that the album, artist and track list queries read
 * their rows by walking a named index rather than sorting them. For each query the plan's detail
 * lines are joined into one string, which must name a SCAN over the expected index and never a
 * temp B-tree for the whole ORDER BY. For plans marked as sorting nothing, no temp B-tree of any
 * kind may appear.
 */
#include "Services/LibraryQueries.h"
#include "support/StoreTestSupport.h"

#include <gtest/gtest.h>

using StoreTestSupport::TempStore;
using Field = TrackSortKey::Field;
using Order = TrackSortKey::Order;

namespace {

QString queryPlan(StoreContext& context, const QByteArray& sql)
{
    // Column 3 of an EXPLAIN QUERY PLAN row is SQLite's detail text, such as "SCAN TrackData USING
    // INDEX ...".
    StoreStatement s = context.prepare("EXPLAIN QUERY PLAN " + sql);
    QStringList steps;
    while (s.step())
        steps.append(s.text(3));
    // One joined string lets a single contains() test look across every step of the plan.
    return steps.join(QStringLiteral(" | "));
}

QByteArray tracksSql(const QList<TrackSortKey>& sortBy)
{
    // The ORDER BY comes from the sort keys after Library::getAllSorts expands them, so one key
    // such as title descending is planned with all the keys that follow it.
    return QByteArray(LibraryQueries::tracksSql) + LibraryQueries::orderBy(Library::getAllSorts(sortBy));
}

// The lists of a reload are read in index order, whatever the filters and search: with no sort,
// or, where the index is read backwards or gives only the first key, sorting only the rows that
// share their first key.
TEST(LibraryQueriesTest, BrowserListsAreReadInIndexOrder)
{
    TempStore temp;
    StoreContext context(temp.store());
    const struct {
        const char* list;
        QByteArray sql;
        const char* index;
        // False where a partial sort is allowed: descending index reads and the artist order,
        // which the index gives only up to its first key.
        bool sortsNothing;
    } queries[] = {
        {"albums", LibraryQueries::albumsSql, "AlbumData_order", true},
        {"artists", LibraryQueries::artistsSql, "ArtistData_order", true},
        {"tracks, default order", tracksSql({}), "TrackData_defaultOrder", true},
        {"tracks by title", tracksSql({{Field::Title, Order::Ascending}}), "TrackData_titleOrder", true},
        {"tracks by title, descending", tracksSql({{Field::Title, Order::Descending}}), "TrackData_titleOrder",
         false},
        {"tracks by album", tracksSql({{Field::Album, Order::Ascending}}), "TrackData_albumOrder", true},
        {"tracks by album, descending", tracksSql({{Field::Album, Order::Descending}}), "TrackData_albumOrder",
         false},
        {"tracks by artist", tracksSql({{Field::Artist, Order::Ascending}}), "TrackData_defaultOrder", false},
        {"tracks by artist, descending", tracksSql({{Field::Artist, Order::Descending}}), "TrackData_defaultOrder",
         false},
    };
    for (const auto& q : queries) {
        const QString plan = queryPlan(context, q.sql);
        SCOPED_TRACE(std::string(q.list) + " -> " + plan.toStdString());
        EXPECT_TRUE(plan.contains(QStringLiteral("SCAN")) && plan.contains(QLatin1String(q.index)));
        // A partial sort is reported with other wording, such as "FOR RIGHT PART OF ORDER BY", so
        // it passes this check and is caught only by the stricter check below.
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE FOR ORDER BY")));
        if (q.sortsNothing) {
            // Any temp B-tree fails here, including one for DISTINCT or GROUP BY.
            EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE")));
        }
    }
}

} // namespace
