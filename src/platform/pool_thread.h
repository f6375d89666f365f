#pragma once
// Work that only computes or touches the disk, moved off the event loop's thread: run on a thread
// of the global pool, its result arrives through the future (co_await it). The work must own or
// share everything it reads.

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>

template <typename Work>
QFuture<std::invoke_result_t<Work>> onPoolThread(Work work) {
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

// Hands what takes a while to free (a long JSON list) to a pool thread, which frees it.
template <typename Value>
void freeOnPoolThread(Value value) {
    QThreadPool::globalInstance()->start([value = std::move(value)]() mutable { Value gone = std::move(value); });
}
