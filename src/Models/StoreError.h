#pragma once

#include <QString>

#include <exception>

// Thrown by store operations on failure: opening, preparing, stepping, saving.
struct StoreError : std::exception
{
    QString message;

    StoreError() = default;
    explicit StoreError(QString text) : message(std::move(text)), m_utf8(message.toUtf8()) {}

    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QByteArray m_utf8;
};
