#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A placeholder screen greeting the selected section by its id.
class PlaylistsView : public QWidget
{
    Q_OBJECT

public:
    explicit PlaylistsView(const QString& selectedSection, QWidget* parent = nullptr);

    QString selectedSection() const { return m_selectedSection; }
    void setSelectedSection(const QString& section);
    QString text() const;

private:
    QString m_selectedSection;
    QLabel* m_label;
};
