#pragma once

#include <QString>
#include <QStringList>

// User-visible texts: a key whose English text is the key itself, looked up in the installed
// translations, and filled with its values in one pass.
namespace LocalizedText {

// The text of a key ("Play", "Genres", ...): its translation when one is installed.
QString text(const char* key);

// Fills the format's specifiers in order with `values`: "%@" (text), "%lld" (integer) and "%lf"
// (number) each take the next value, which the caller has already written as text; "%%" is a
// percent sign. Values are inserted as they stand, so a "%1" or "%@" inside a value stays.
// Specifiers without a value are left out.
QString format(const QString& format, const QStringList& values);

// format() of the key's text.
QString formatted(const char* key, const QStringList& values);

} // namespace LocalizedText
