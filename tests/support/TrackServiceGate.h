#pragma once

#include "Services/TrackService.h"

#include <QString>
#include <QThread>

#include <algorithm>
#include <future>
#include <memory>

namespace TestSupport {

// Holds the TrackService's thread in a job of its own until opened, so that a run handed over
// meanwhile waits behind it.
class TrackServiceGate
{
public:
    TrackServiceGate(TrackService& service, const QString& path)
    {
        service.trackFromFile(path, [opened = m_opened.get_future().share()](const QString&) {
            opened.wait();
            return std::shared_ptr<TagFile>(); // an unreadable file: nothing is stored
        });
    }
    ~TrackServiceGate() { open(); }
    TrackServiceGate(const TrackServiceGate&) = delete;
    TrackServiceGate& operator=(const TrackServiceGate&) = delete;

    void open()
    {
        if (!m_isOpen)
            m_opened.set_value();
        m_isOpen = true;
    }

    // At most this many files of a held run are read ahead of the one that the TrackService
    // imports.
    static int filesReadAhead() { return std::max(2, QThread::idealThreadCount()) * 16; }

private:
    std::promise<void> m_opened;
    bool m_isOpen = false;
};

} // namespace TestSupport
