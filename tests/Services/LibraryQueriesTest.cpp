#include "Services/LibraryQueries.h"
#include "support/StoreTestSupport.h"

#include <gtest/gtest.h>

using StoreTestSupport::TempStore;

namespace {

QString queryPlan(StoreContext& context, const QByteArray& sql)
{
    StoreStatement s = context.prepare("EXPLAIN QUERY PLAN " + sql);
    QStringList steps;
    while (s.step())
        steps.append(s.text(3));
    return steps.join(QStringLiteral(" | "));
}

// The lists of a reload are read in index order, with no sort, whatever the filters and search.
TEST(LibraryQueriesTest, BrowserListsAreReadInIndexOrder)
{
    TempStore temp;
    StoreContext context(temp.store());
    const struct {
        const char* list;
        QByteArray sql;
        const char* index;
    } queries[] = {
        {"albums", LibraryQueries::albumsSql, "AlbumData_order"},
        {"artists", LibraryQueries::artistsSql, "ArtistData_order"},
        {"tracks in the default order",
         QByteArray(LibraryQueries::tracksSql) + LibraryQueries::orderBy(Library::getAllSorts({})),
         "TrackData_defaultOrder"},
    };
    for (const auto& q : queries) {
        const QString plan = queryPlan(context, q.sql);
        EXPECT_TRUE(plan.contains(QStringLiteral("SCAN")) && plan.contains(QLatin1String(q.index)))
            << q.list << " -> " << plan.toStdString();
        EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << q.list << " -> " << plan.toStdString();
    }
}

} // namespace
