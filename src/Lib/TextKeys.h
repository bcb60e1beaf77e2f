#pragma once

#include <QByteArray>
#include <QString>

// Text comparison keys shared by the store and its queries. Thread-safe (per-thread collators).
namespace TextKeys {

// Folded form for searching: NFKD, non-spacing marks dropped, case-folded ("Café" -> "cafe").
QString fold(const QString& text);

// True when the folded needle occurs in the folded haystack. An empty needle matches nothing.
bool contains(const QString& haystack, const QString& needle);

// Locale-aware, case-insensitive, digit-aware comparison ("Track 2" < "Track 10"); <0, 0, >0.
int compare(const QString& a, const QString& b);

// Binary sort key: memcmp order of two keys is the order of compare() on their texts.
QByteArray sortKey(const QString& text);

// The locale that comparisons use: the user's, or en_US when the process locale is C/POSIX.
QString collationLocale();
// Identifies the collation rules (locale and collator version); sort keys change with it.
QString collationIdentity();

} // namespace TextKeys
