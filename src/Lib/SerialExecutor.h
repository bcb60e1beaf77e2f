#pragma once

#include <QFuture>
#include <QPromise>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <type_traits>

// One dedicated thread running submitted jobs one at a time, in submission order.
// Every service that must not run two of its operations at once owns one.
// Never wait on a job's future from inside the same executor: it would deadlock.
class SerialExecutor
{
public:
    explicit SerialExecutor(const char* name = "serial");
    ~SerialExecutor(); // runs the jobs already queued, then joins
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Queues fn; the future is fulfilled with its result (or exception) once it has run.
    template <typename F>
    auto run(F&& fn) -> QFuture<std::invoke_result_t<std::decay_t<F>>>
    {
        using R = std::invoke_result_t<std::decay_t<F>>;
        auto promise = std::make_shared<QPromise<R>>();
        QFuture<R> future = promise->future();
        promise->start();
        post([promise, fn = std::forward<F>(fn)]() mutable {
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                } else {
                    promise->addResult(fn());
                }
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // Queues a job whose result nobody waits for.
    void post(std::function<void()> job);

    // True when called from this executor's own thread.
    bool isCurrent() const;

    // Drops the jobs not yet started (their futures end cancelled) and every job posted later,
    // then waits for the running one. For shutting down without working through a long queue.
    void stop();

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    bool m_discarding = false;
    std::thread m_thread;
};
