/*
 * Draws a filter column's header: a bold title label followed by a clear button that is shown only
 * while something is selected. setCounts rebuilds the text and shows or hides the button;
 * resizeEvent places label and button by hand; the event filter on the button records whether the
 * pointer is over it, and the button reads that back through clearButtonOpacity each time it
 * paints. A click calls the clear-selection callback given at construction.
 */
#include "Views/Content/Tracks/ColumnBrowser/FilterColumnHeaderView.h"

#include "Lib/Symbols.h"
#include "Views/Content/Tracks/LocalizedText.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>

namespace {

constexpr int ClearButtonWidth = 20;
constexpr int ClearSymbolSize = 14;
constexpr int LeadingInset = 10;

// A borderless button showing its symbol trailing-aligned at the opacity its header gives.
class ClearButton : public QAbstractButton
{
public:
    explicit ClearButton(const FilterColumnHeaderView* header, QWidget* parent)
        : QAbstractButton(parent), m_header(header)
    {
        setFixedWidth(ClearButtonWidth);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

    QSize sizeHint() const override { return {ClearButtonWidth, ClearSymbolSize + 4}; }

protected:
    // The symbol sits flush with the right edge and is centred vertically: in a 20-by-18 button
    // the 14-pixel symbol lands at x 6, y 2.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setOpacity(m_header->clearButtonOpacity());
        const QColor color = palette().color(QPalette::WindowText);
        const QPixmap symbol = Symbols::pixmap(QStringLiteral("xmark.circle.fill"), ClearSymbolSize, color,
                                               devicePixelRatioF());
        const int x = width() - ClearSymbolSize;
        const int y = (height() - ClearSymbolSize) / 2;
        p.drawPixmap(QRect(x, y, ClearSymbolSize, ClearSymbolSize), symbol);
    }

private:
    const FilterColumnHeaderView* m_header;
};

} // namespace

FilterColumnHeaderView::FilterColumnHeaderView(const QString& title, std::function<void()> clearSelection,
                                               QWidget* parent)
    : QWidget(parent), m_title(title), m_clearSelection(std::move(clearSelection))
{
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setContentsMargins(0, 5, 0, 5);
    QFont headline = m_label->font();
    headline.setBold(true);
    m_label->setFont(headline);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);

    m_clear = new ClearButton(this, this);
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setProperty(Symbols::Property, QStringLiteral("xmark.circle.fill"));
    m_clear->setToolTip(QString());
    // This filter is the only thing that sets m_hoverReset; without it the button would always
    // paint at half opacity.
    m_clear->installEventFilter(this);
    m_clear->hide();
    // With no callback a click does nothing.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        if (m_clearSelection)
            m_clearSelection();
    });

    // Zero counts set the first text and leave the button hidden, as built above.
    setCounts(0, 0);
}

// For "Genres" with 2 of 12 selected, `selected` is "2/" and the placeholders take "Genres", "2/"
// and "12" in turn; with none selected the middle one is empty.
QString FilterColumnHeaderView::headerText(const QString& title, qsizetype selectedCount, qsizetype itemCount)
{
    const QString selected = selectedCount > 0 ? QString::number(selectedCount) + QLatin1Char('/') : QString();
    return LocalizedText::formatted("%@ (%@%lld)", {title, selected, QString::number(itemCount)});
}

// A 200-pixel column gives a 130-pixel frame; at 70 pixels or less the whole width is kept, so 60
// stays 60.
int FilterColumnHeaderView::textWidth(int columnWidth)
{
    return columnWidth - 70 > 0 ? columnWidth - 70 : columnWidth;
}

void FilterColumnHeaderView::setCounts(qsizetype selectedCount, qsizetype itemCount)
{
    m_label->setText(headerText(m_title, selectedCount, itemCount));
    const bool shown = selectedCount > 0;
    // isVisibleTo(this) asks whether the button would show once the header is shown, so the toggle
    // works even while the header itself is hidden.
    if (m_clear->isVisibleTo(this) != shown) {
        if (!shown)
            m_hoverReset = false; // a removed button is no longer under the pointer
        m_clear->setVisible(shown);
    }
}

QString FilterColumnHeaderView::text() const
{
    return m_label->text();
}

// The width covers only the inset and the button, 30 pixels, so a layout may squeeze the column
// that far; the label sets the height.
QSize FilterColumnHeaderView::sizeHint() const
{
    return {LeadingInset + ClearButtonWidth, m_label->sizeHint().height()};
}

QSize FilterColumnHeaderView::minimumSizeHint() const
{
    return sizeHint();
}

void FilterColumnHeaderView::resizeEvent(QResizeEvent* event)
{
    // The text's frame, then the button; whatever passes the column's edge is clipped.
    const int frame = textWidth(width());
    // At width 200 the label spans x 10 to 140 and the button x 140 to 160.
    m_label->setGeometry(LeadingInset, 0, frame, height());
    m_clear->setGeometry(LeadingInset + frame, 0, ClearButtonWidth, height());
    QWidget::resizeEvent(event);
}

bool FilterColumnHeaderView::eventFilter(QObject* watched, QEvent* event)
{
    // Only Enter and Leave on the clear button change the flag and trigger a repaint at the new
    // opacity; every event still goes on to the base class.
    if (watched == m_clear) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            m_hoverReset = event->type() == QEvent::Enter;
            m_clear->update();
        }
    }
    return QWidget::eventFilter(watched, event);
}
