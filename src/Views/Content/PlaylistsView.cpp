/*
 * Shows a centred label greeting the selected section; setting a new section rewrites the label at
 * once.
 */
#include "Views/Content/PlaylistsView.h"

#include <QLabel>
#include <QVBoxLayout>

PlaylistsView::PlaylistsView(const QString& selectedSection, QWidget* parent)
    : QWidget(parent), m_label(new QLabel(this))
{
    // Plain text keeps a section id that contains markup from being rendered as rich text.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    setSelectedSection(selectedSection);
}

void PlaylistsView::setSelectedSection(const QString& section)
{
    m_selectedSection = section;
    m_label->setText(tr("Hello, Playlist: %1!").arg(section));
}

QString PlaylistsView::text() const
{
    return m_label->text();
}
