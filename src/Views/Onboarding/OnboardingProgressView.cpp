/*
 * Draws the onboarding header: a folder icon with a note on it, and beside it a stacked area that
 * shows either why a folder is needed or the import counts and a bar. The owner drives it only
 * through setState, which picks the page, rewrites the counts line and scales the bar to BarSteps.
 * The icon is painted once into a pixmap at the widget's device pixel ratio. It is repainted when
 * the palette or screen changes, because both its colours and its resolution are baked into that
 * pixmap.
 */
#include "Views/Onboarding/OnboardingProgressView.h"

#include "Lib/Symbols.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr int FolderSize = 75;
constexpr int NoteSize = 20;
// The note sits centred on the folder and is pushed down by half of NoteDrop.
constexpr int NoteDrop = 15;
// The bar's resolution: counts of any size map onto it.
constexpr int BarSteps = 1000;
} // namespace

OnboardingProgressView::OnboardingProgressView(QWidget* parent)
    : QWidget(parent), m_icon(new QLabel), m_choose(new QWidget), m_progress(new QWidget), m_counts(new QLabel),
      m_bar(new QProgressBar)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 20);
    row->setSpacing(12);
    m_icon->setFixedSize(FolderSize, FolderSize);
    m_icon->setProperty(Symbols::Property, QStringLiteral("folder"));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);

    auto* chooseLayout = new QVBoxLayout(m_choose);
    chooseLayout->setContentsMargins(0, 0, 0, 0);
    chooseLayout->setSpacing(0);
    auto* title = new QLabel(tr("Choose a folder for your music"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPixelSize(20);
    title->setFont(titleFont);
    title->setFixedHeight(30);
    auto* detail = new QLabel(
        tr("This is where Bramlow will look for music and import files to when adding tracks to your library."));
    detail->setTextFormat(Qt::PlainText);
    detail->setWordWrap(true);
    QFont detailFont = detail->font();
    detailFont.setPixelSize(10);
    detail->setFont(detailFont);
    detail->setFixedSize(250, 30);
    detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    chooseLayout->addWidget(title);
    chooseLayout->addWidget(detail);

    auto* progressLayout = new QVBoxLayout(m_progress);
    progressLayout->setContentsMargins(0, 0, 0, 0);
    progressLayout->setSpacing(6);
    m_counts->setTextFormat(Qt::PlainText);
    m_counts->setAlignment(Qt::AlignCenter);
    m_bar->setRange(0, BarSteps);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(250);
    progressLayout->addWidget(m_counts);
    progressLayout->addWidget(m_bar);

    // One place for the two contents, as large as the larger: the header keeps its size.
    auto* contents = new QWidget;
    m_contents = new QStackedLayout(contents);
    // The explanation is added first, so it is the page shown until setState says otherwise.
    m_contents->addWidget(m_choose);
    m_contents->addWidget(m_progress);
    row->addWidget(contents, 1, Qt::AlignVCenter);

    paintIcon();
    setState(false, 0, 0);
}

QString OnboardingProgressView::countsText(qint64 importedFiles, qint64 filesToImport)
{
    return tr("Imported %1 of %2 files.").arg(importedFiles).arg(filesToImport);
}

void OnboardingProgressView::setState(bool importing, qint64 filesToImport, qint64 importedFiles)
{
    m_contents->setCurrentWidget(importing ? m_progress : m_choose);
    m_counts->setText(countsText(importedFiles, filesToImport));
    // No total yet (0 of 0) is an empty bar, never a busy indicator.
    const double fraction = filesToImport > 0 ? std::clamp(double(importedFiles) / double(filesToImport), 0.0, 1.0) : 0.0;
    m_bar->setValue(int(fraction * BarSteps));
}

void OnboardingProgressView::paintIcon()
{
    const qreal dpr = devicePixelRatioF();
    // The pixmap is sized in device pixels, so it is 150 by 150 at a ratio of 2. The ratio set
    // next makes it draw as 75 logical pixels.
    QPixmap icon(QSize(FolderSize, FolderSize) * dpr);
    icon.setDevicePixelRatio(dpr);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    painter.drawPixmap(0, 0, Symbols::pixmap(QStringLiteral("folder"), FolderSize, palette().color(QPalette::Highlight), dpr));
    const QPixmap note = Symbols::pixmap(QStringLiteral("music.quarternote.3"), NoteSize,
                                         palette().color(QPalette::HighlightedText), dpr);
    // With the sizes above, the note lands at x = (75 - 20) / 2 = 27 and y = 27 + 15 / 2 = 34,
    // because integer division drops the half pixel.
    painter.drawPixmap((FolderSize - NoteSize) / 2, (FolderSize - NoteSize) / 2 + NoteDrop / 2, note);
    painter.end();
    m_icon->setPixmap(icon);
}

void OnboardingProgressView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change alters the folder and note colours, and a screen change can bring a device
    // pixel ratio other than the one the pixmap was made for.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ScreenChangeInternal)
        paintIcon();
}
