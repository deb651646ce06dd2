#pragma once

#include <QtGlobal>

#include <functional>

// Work in numbered pieces spread over several threads, seen through in
// order: work(i) runs on a pool of threads (pieces are taken in order as
// threads come free), and seen(i) on the calling thread for each piece in
// turn, once its work is done. The pool is the cores, at most eight; one
// piece, or one core, is worked on the calling thread.
//
// While it waits for a piece, the calling thread works on pieces not yet
// begun when there is no seen(), or when the pool has done no piece for a
// while (its threads get no core), and calls waiting() every 20 ms. When seen()
// or waiting() returns false, the pieces not yet begun are dropped and
// forEachInOrder() returns false once the ones begun have ended. Every
// piece's work has ended when it returns. The threads are the process's
// own, kept between calls; work() must not call it again.
namespace InOrderWork {

int threads();

// The C library's memory settings for an analysis (see inorderwork.cpp),
// made once for the process: before the page is read, or else when the
// pool is made.
void setUpMemory();

bool forEachInOrder(qsizetype count, const std::function<void(qsizetype)> &work,
                    const std::function<bool(qsizetype)> &seen, const std::function<bool()> &waiting = {});

} // namespace InOrderWork
