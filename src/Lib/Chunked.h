#pragma once

#include <QList>

// Splits a list into consecutive pieces of `size` elements, the last one holding the rest.
// A size below 1 gives the whole list as one piece (no pieces for an empty list).
template <typename T>
QList<QList<T>> chunked(const QList<T>& list, qsizetype size)
{
    QList<QList<T>> pieces;
    if (list.isEmpty())
        return pieces;
    if (size < 1) {
        pieces.push_back(list);
        return pieces;
    }
    pieces.reserve((list.size() + size - 1) / size);
    for (qsizetype start = 0; start < list.size(); start += size)
        pieces.push_back(list.mid(start, size));
    return pieces;
}
