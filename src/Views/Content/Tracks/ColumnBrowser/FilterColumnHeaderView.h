#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// The header of a filter column: "Genres (12)", or "Genres (2/12)" while two ids are selected,
// and, while anything is selected, a clear button that empties the selection.
class FilterColumnHeaderView : public QWidget
{
    Q_OBJECT

public:
    FilterColumnHeaderView(const QString& title, std::function<void()> clearSelection, QWidget* parent = nullptr);

    // "%@ (%@%lld)" with the title, "<selected>/" or nothing, and the number of items.
    static QString headerText(const QString& title, qsizetype selectedCount, qsizetype itemCount);
    // The width of the text's frame in a column of the given width.
    static int textWidth(int columnWidth);

    void setCounts(qsizetype selectedCount, qsizetype itemCount);

    QString text() const;
    QAbstractButton* clearButton() const { return m_clear; }
    // The pointer is over the clear button.
    bool hoverReset() const { return m_hoverReset; }
    // The opacity the clear button is drawn at.
    double clearButtonOpacity() const { return m_hoverReset ? 1.0 : 0.5; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_title;
    std::function<void()> m_clearSelection;
    QLabel* m_label;
    QAbstractButton* m_clear;
    bool m_hoverReset = false;
};
