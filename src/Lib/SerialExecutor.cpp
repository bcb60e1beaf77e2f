/*
 * Runs posted jobs on one worker thread: post() appends under the mutex and wakes the worker, and
 * loop() pops jobs in order and runs each outside the lock. The destructor sets only m_stopping,
 * so queued jobs still run before the join; stop() also empties the queue and sets m_discarding so
 * later posts are dropped.
 */
#include "Lib/SerialExecutor.h"

#include <pthread.h>

#include <string>

SerialExecutor::SerialExecutor(const char* name)
{
    // pthread names hold at most 15 characters plus the terminator.
    std::string threadName = std::string(name).substr(0, 15);
    m_thread = std::thread([this, threadName] {
        pthread_setname_np(pthread_self(), threadName.c_str());
        loop();
    });
}

SerialExecutor::~SerialExecutor()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void SerialExecutor::post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_discarding)
            return; // the job is destroyed outside the lock
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void SerialExecutor::stop()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_discarding = true;
        dropped.swap(m_jobs);
    }
    m_wake.notify_all();
    dropped.clear(); // outside the lock: a dropped job's captures may post here again
    // A job that calls stop() runs on the worker, which cannot join itself.
    if (m_thread.joinable() && !isCurrent())
        m_thread.join();
}

bool SerialExecutor::isCurrent() const
{
    return std::this_thread::get_id() == m_thread.get_id();
}

void SerialExecutor::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return; // stopping and drained
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job();
    }
}
