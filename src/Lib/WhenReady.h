#pragma once

#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// Continues a service's QFuture on the main thread for a widget that may be gone by then.
// The watcher lives on the application object, never on the widget; `onResult` runs only
// while `receiver` is still alive. A failed or cancelled future gives `onFailure` instead.
template <typename T, typename Receiver, typename OnResult, typename OnFailure>
void whenReady(QFuture<T> future, Receiver* receiver, OnResult onResult, OnFailure onFailure)
{
    auto* watcher = new QFutureWatcher<T>();
    watcher->moveToThread(QCoreApplication::instance()->thread());
    QPointer<Receiver> guard(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, QCoreApplication::instance(),
                     [watcher, guard, onResult = std::move(onResult), onFailure = std::move(onFailure)]() mutable {
                         watcher->deleteLater();
                         QFuture<T> done = watcher->future();
                         if (!guard)
                             return;
                         if (done.isCanceled()) {
                             onFailure();
                             return;
                         }
                         try {
                             if constexpr (std::is_void_v<T>) {
                                 done.waitForFinished(); // rethrows a stored exception
                                 onResult();
                             } else {
                                 if (done.resultCount() == 0) {
                                     onFailure();
                                     return;
                                 }
                                 T value = done.result();
                                 onResult(std::move(value));
                             }
                         } catch (...) {
                             if (guard)
                                 onFailure();
                         }
                     });
    watcher->setFuture(std::move(future));
}

template <typename T, typename Receiver, typename OnResult>
void whenReady(QFuture<T> future, Receiver* receiver, OnResult onResult)
{
    whenReady(std::move(future), receiver, std::move(onResult), [] {});
}
