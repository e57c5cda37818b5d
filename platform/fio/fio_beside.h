// Atomic writes whose wait for the disk overlaps the writer's next work.
//
// While a scope of this kind is open on a thread, and commits may be handed
// over in this process (FIO_COMMITS_BESIDE_ALLOWED), FIO_ATOMIC_FILE::commit on
// that thread writes the content out as usual (every write error is still
// its own answer), then leaves the sync and the rename to a thread of their
// own and answers at once. The file still lands whole or not at all: its
// content is synced before it is renamed over the target. Commits handed
// over are renamed in the order they were made, and before any later commit
// made without a scope renames its own file, so that a file replaced twice
// ends with the later content.
//
// What a handed-over commit cannot do comes out at fio_finish_commits_beside,
// which the work that the sync overlaps calls before it reports success: the
// scope's failure handler is called there, on the finishing thread, for
// each commit of the scope that failed, with the reason commit would have
// given (the temporary file is removed and the target left as it was).
//
// Everywhere else a commit made in a scope is made as without one: synced
// and renamed before it answers, with the same errors. A user's script may
// read a command's files as soon as the command returns, so their sync can
// overlap later work only in a run whose every step is the system's own.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

class FIO_COMMITS_BESIDE {
public:
    using FAILURE_HANDLER = std::function<void(const std::string& error)>;
    explicit FIO_COMMITS_BESIDE(FAILURE_HANDLER on_failure);
    ~FIO_COMMITS_BESIDE();
    FIO_COMMITS_BESIDE(const FIO_COMMITS_BESIDE&) = delete;
    FIO_COMMITS_BESIDE& operator=(const FIO_COMMITS_BESIDE&) = delete;

    // The handler of the innermost scope open on this thread; null when none
    // is, or when commits are not handed over in this process now.
    static const FAILURE_HANDLER* open_on_this_thread();

private:
    FAILURE_HANDLER m_on_failure;
    const FAILURE_HANDLER* m_outer;
};

// While one is alive, commits made in a FIO_COMMITS_BESIDE scope on any
// thread are handed over. It is made around a run in which no code but the
// system's own steps runs between the steps, and ends after that run's last
// fio_finish_commits_beside; none is made anywhere else.
class FIO_COMMITS_BESIDE_ALLOWED {
public:
    FIO_COMMITS_BESIDE_ALLOWED();
    ~FIO_COMMITS_BESIDE_ALLOWED();
    FIO_COMMITS_BESIDE_ALLOWED(const FIO_COMMITS_BESIDE_ALLOWED&) = delete;
    FIO_COMMITS_BESIDE_ALLOWED& operator=(const FIO_COMMITS_BESIDE_ALLOWED&) = delete;

private:
    bool m_was_allowed;
};

// Hands a committed file over (see FIO_ATOMIC_FILE::commit): the file, open
// and flushed, is synced, closed and renamed from temp_path to path; a
// failure goes to on_failure at the next fio_finish_commits_beside.
void fio_commit_beside(std::FILE* file, std::string temp_path, std::string path,
                       const FIO_COMMITS_BESIDE::FAILURE_HANDLER& on_failure);

// Waits until every commit handed over so far is renamed (or has failed);
// the failures wait for fio_finish_commits_beside.
void fio_wait_commits_beside();
// Waits as fio_wait_commits_beside, then calls the failure handler of each
// commit that failed, in the order they were made; false when one did.
bool fio_finish_commits_beside();
