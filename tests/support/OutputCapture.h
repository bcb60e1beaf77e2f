#pragma once

#include <QByteArray>

#include <cstdio>

#include <unistd.h>

namespace TestSupport {

// Captures what the process writes to one of its standard streams (STDOUT_FILENO,
// STDERR_FILENO) while it exists, or until bytes() is called.
class OutputCapture
{
public:
    explicit OutputCapture(int fd) : m_fd(fd)
    {
        flush();
        m_saved = ::dup(m_fd);
        m_file = std::tmpfile();
        ::dup2(::fileno(m_file), m_fd);
    }
    ~OutputCapture()
    {
        restore();
        if (m_file)
            std::fclose(m_file);
    }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Stops capturing and returns everything captured.
    QByteArray bytes()
    {
        restore();
        std::rewind(m_file);
        QByteArray data;
        char buffer[4096];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, m_file))
            data.append(buffer, qsizetype(n));
        return data;
    }

private:
    void flush() { std::fflush(m_fd == STDERR_FILENO ? stderr : stdout); }
    void restore()
    {
        if (m_saved < 0)
            return;
        flush();
        ::dup2(m_saved, m_fd);
        ::close(m_saved);
        m_saved = -1;
    }

    int m_fd;
    int m_saved = -1;
    std::FILE* m_file = nullptr;
};

} // namespace TestSupport
