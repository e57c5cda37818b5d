// Files a run writes for itself alone: another process of the same run
// reads them back and deletes them. While a scope of this kind is open on a
// thread, the atomic writes of that thread are still whole or absent (the
// temporary file and the rename), but they do not wait for the disk.
#pragma once

class FIO_UNSYNCED_WRITES {
public:
    FIO_UNSYNCED_WRITES();
    ~FIO_UNSYNCED_WRITES();
    FIO_UNSYNCED_WRITES(const FIO_UNSYNCED_WRITES&) = delete;
    FIO_UNSYNCED_WRITES& operator=(const FIO_UNSYNCED_WRITES&) = delete;

    // Whether a scope is open on this thread (a writer that hands its
    // writes to other threads opens one on each of them too).
    static bool open_on_this_thread();
};
