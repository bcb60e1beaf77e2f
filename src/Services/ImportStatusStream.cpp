#include "Services/ImportStatusStream.h"

#include <QMetaObject>
#include <QObject>
#include <QTimer>

#include <chrono>

#include <deque>
#include <mutex>
#include <vector>

struct ImportStatusStream::State : std::enable_shared_from_this<State>
{
    static constexpr std::chrono::milliseconds deliveryInterval{15};

    std::mutex mutex;
    std::deque<ImporterStatus> buffer;
    bool ended = false;                  // the sender has finished
    std::optional<QString> error;
    QObject* context = nullptr;          // valid while attached and not gone
    bool attached = false;
    bool gone = false;                   // the consumer's context was destroyed
    bool deliveryScheduled = false;
    bool endDelivered = false;
    ValueHandler onValue;
    EndHandler onEnd;

    // With the mutex held: posts one delivery to the consumer when there is something to deliver.
    void scheduleLocked()
    {
        if (!attached || gone || deliveryScheduled || endDelivered)
            return;
        if (buffer.empty() && !ended)
            return;
        deliveryScheduled = true;
        // The context cannot finish its destruction meanwhile: its destroyed() handler takes
        // this mutex, and the posted call is removed with the object's other pending events.
        QMetaObject::invokeMethod(
            context, [self = shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
    }

    void deliver()
    {
        std::vector<ImporterStatus> values;
        bool deliverEnd = false;
        std::optional<QString> endError;
        {
            std::lock_guard lock(mutex);
            // deliveryScheduled stays set while the handlers run: values sent meanwhile wait.
            if (gone || endDelivered) {
                deliveryScheduled = false;
                return;
            }
            values.assign(buffer.begin(), buffer.end());
            buffer.clear();
            if (ended) {
                deliverEnd = true;
                endDelivered = true;
                endError = error;
            }
        }
        if (onValue) {
            for (const ImporterStatus& value : values)
                onValue(value);
        }
        if (!deliverEnd) {
            // Values that follow soon wait a moment, so that a fast run costs one posted event per
            // interval rather than one per value.
            std::lock_guard lock(mutex);
            if (gone)
                return;
            if (values.empty()) {
                deliveryScheduled = false;
                scheduleLocked();
                return;
            }
            QTimer::singleShot(deliveryInterval, context, [self = shared_from_this()] {
                std::lock_guard lock(self->mutex);
                self->deliveryScheduled = false;
                self->scheduleLocked();
            });
            return;
        }
        if (deliverEnd) {
            EndHandler end = std::move(onEnd);
            // Drop the handlers: they may hold references back to the stream.
            onValue = nullptr;
            onEnd = nullptr;
            if (end)
                end(endError);
        }
    }

    void send(const ImporterStatus& status)
    {
        std::lock_guard lock(mutex);
        if (ended || gone)
            return;
        buffer.push_back(status);
        scheduleLocked();
    }

    void end(std::optional<QString> errorDescription)
    {
        std::lock_guard lock(mutex);
        if (ended)
            return;
        ended = true;
        error = std::move(errorDescription);
        scheduleLocked();
    }
};

ImportStatusStream::Continuation::~Continuation()
{
    m_state->end(std::nullopt);
}

void ImportStatusStream::Continuation::yield(const ImporterStatus& status)
{
    m_state->send(status);
}

void ImportStatusStream::Continuation::finish()
{
    m_state->end(std::nullopt);
}

void ImportStatusStream::Continuation::finish(const QString& errorDescription)
{
    m_state->end(errorDescription);
}

std::pair<ImportStatusStream, std::shared_ptr<ImportStatusStream::Continuation>> ImportStatusStream::make()
{
    auto state = std::make_shared<State>();
    return {ImportStatusStream(state), std::shared_ptr<Continuation>(new Continuation(state))};
}

void ImportStatusStream::consume(QObject* context, ValueHandler onValue, EndHandler onEnd)
{
    if (!context)
        return;
    std::lock_guard lock(m_state->mutex);
    if (m_state->attached)
        return;
    m_state->attached = true;
    m_state->context = context;
    m_state->onValue = std::move(onValue);
    m_state->onEnd = std::move(onEnd);
    std::weak_ptr<State> weak = m_state;
    QObject::connect(context, &QObject::destroyed, [weak] {
        if (auto state = weak.lock()) {
            ValueHandler value;
            EndHandler end;
            {
                std::lock_guard lock(state->mutex);
                state->gone = true;
                state->context = nullptr;
                state->buffer.clear();
                // Handlers run on the context's thread, which is this one.
                value = std::move(state->onValue);
                end = std::move(state->onEnd);
            }
        }
    });
    m_state->scheduleLocked();
}
