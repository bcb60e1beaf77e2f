#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QAbstractButton;
class QLabel;

// Named symbol images. A symbol name ("play.fill", "folder", ...) maps to an icon of the
// freedesktop theme, tinted to one colour; a drawn shape stands in when the theme lacks it.
namespace Symbols {

// The dynamic property that holds a widget's symbol name, readable by tests.
inline constexpr const char* Property = "symbol";

// The theme icon name for a symbol, or an empty text when none is mapped.
QString themeName(const QString& symbol);

// The symbol drawn in `color` at `size` logical pixels for the given device pixel ratio.
QPixmap pixmap(const QString& symbol, int size, const QColor& color, qreal devicePixelRatio = 1.0);
// The symbol as an icon in `color` (normal and disabled states).
QIcon icon(const QString& symbol, const QColor& color, int size = 16);

// Shows the symbol on a button (icon of `size` logical pixels) and records its name.
void apply(QAbstractButton* button, const QString& symbol, int size, const QColor& color);
// Shows the symbol on a label and records its name.
void apply(QLabel* label, const QString& symbol, int size, const QColor& color);

// The name recorded on a widget by apply(), or an empty text.
QString of(const QObject* widget);

} // namespace Symbols
