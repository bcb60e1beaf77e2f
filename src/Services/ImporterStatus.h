#pragma once

#include <QtGlobal>

// One value of an import run's progress: how many files were found, how many are finished, or
// that the run is done.
class ImporterStatus
{
public:
    enum class Kind { Started, Progress, Done };

    static ImporterStatus started(qint64 filesFound) { return {Kind::Started, filesFound}; }
    static ImporterStatus progress(qint64 filesFinished) { return {Kind::Progress, filesFinished}; }
    static ImporterStatus done() { return {Kind::Done, 0}; }

    Kind kind() const { return m_kind; }
    // The files found (started) or finished so far (progress); 0 for done.
    qint64 count() const { return m_count; }

private:
    ImporterStatus(Kind kind, qint64 count) : m_kind(kind), m_count(count) {}

    Kind m_kind;
    qint64 m_count;
};
