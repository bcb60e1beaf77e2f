#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QStackedLayout;

// The onboarding sheet's header: a folder icon beside the reason for choosing a folder or,
// while an import runs, the counts and a progress bar. Shows the sheet's state; changes nothing.
class OnboardingProgressView : public QWidget
{
    Q_OBJECT

public:
    explicit OnboardingProgressView(QWidget* parent = nullptr);

    void setState(bool importing, qint64 filesToImport, qint64 importedFiles);

    // "Imported 3 of 10 files."
    static QString countsText(qint64 importedFiles, qint64 filesToImport);

    QLabel* countsLabel() const { return m_counts; }
    QProgressBar* progressBar() const { return m_bar; }
    QWidget* explanation() const { return m_choose; }
    QWidget* progress() const { return m_progress; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintIcon();

    QLabel* m_icon;
    QWidget* m_choose;
    QWidget* m_progress;
    QStackedLayout* m_contents;
    QLabel* m_counts;
    QProgressBar* m_bar;
};
