#pragma once

#include "Services/ImporterStatus.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QObject;

// The stream of an import run's status values. One consumer reads it on the thread of a context
// object (the main thread); the buffer is unbounded, so the sender never waits and no value is
// dropped while the consumer lags. The stream ends once, normally or with an error description.
// When the consumer's context is destroyed, the values still to come are discarded.
class ImportStatusStream
{
    struct State;

public:
    // The sending end; usable from any thread. Values sent after the end are ignored. Destroying
    // the last reference to an unfinished sending end ends the stream normally.
    class Continuation
    {
    public:
        ~Continuation();
        Continuation(const Continuation&) = delete;
        Continuation& operator=(const Continuation&) = delete;

        void yield(const ImporterStatus& status);
        void finish();
        void finish(const QString& errorDescription);

    private:
        friend class ImportStatusStream;
        explicit Continuation(std::shared_ptr<State> state) : m_state(std::move(state)) {}
        std::shared_ptr<State> m_state;
    };

    using ValueHandler = std::function<void(const ImporterStatus&)>;
    // Called once at the end: none for a normal end, else the error's description.
    using EndHandler = std::function<void(const std::optional<QString>& error)>;

    // A new stream and its sending end.
    static std::pair<ImportStatusStream, std::shared_ptr<Continuation>> make();

    // Delivers the values buffered so far and every later one, then the end, as queued calls on
    // the context's thread. Only the first call on a stream takes effect.
    void consume(QObject* context, ValueHandler onValue, EndHandler onEnd = {});

private:
    explicit ImportStatusStream(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};
