#pragma once

#include <QString>

#include <exception>

// Thrown by store operations on failure: opening, preparing, stepping, saving.
struct StoreError : std::exception
{
    QString message;
    int code = 0; // SQLite's (extended) result code; 0 when the failure is not SQLite's

    StoreError() = default;
    explicit StoreError(QString text, int resultCode = 0)
        : message(std::move(text)), code(resultCode), m_utf8(message.toUtf8())
    {
    }

    // True when the store itself failed (full disk, read-only, damaged or unreadable file, I/O
    // error, locked by another connection beyond the busy timeout), so that no later write can
    // be expected to succeed either; false for a failure of one write.
    bool isStoreFault() const;

    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QByteArray m_utf8;
};
