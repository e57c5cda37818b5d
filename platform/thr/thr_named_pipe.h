// Named pipes between a main process and its helper processes: POSIX FIFOs
// in the temporary folder, one direction each. Every write is one message
// (a 4-byte length, then the bytes), so one read returns exactly one
// message however the bytes arrive.
//
// The main process makes both pipes of a pair (create for the pipe it
// writes, create_r for the one it reads), then connects them; the helper
// opens them by name (open_for_read / open_for_write). Connecting never
// waits for ever: it gives up when its time limit passes or when the
// caller's keep_waiting says the other side will never come.
//
// The FIFOs a process made are removed when it ends: by their objects, at
// an interrupt, termination or hang-up signal (the signal then takes its
// earlier action), or by thr_remove_named_pipes on a path that ends the
// process at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

class THR_NAMED_PIPE {
public:
    // name: a file name (made into a path in the temporary folder) or a path.
    explicit THR_NAMED_PIPE(const std::string& name);
    ~THR_NAMED_PIPE();
    THR_NAMED_PIPE(const THR_NAMED_PIPE&) = delete;
    THR_NAMED_PIPE& operator=(const THR_NAMED_PIPE&) = delete;

    // The pipe's path: what the other side opens it by.
    const std::string& get_name() const { return m_path; }
    // errno of the last failed call (0 when none failed).
    int get_error_code() const { return m_error; }

    // Makes the FIFO; the maker removes it when destroyed. False (with the
    // error code) when it cannot be made.
    bool create();    // the end this process writes
    bool create_r();  // the end this process reads

    // Main side: opens the end this process writes once the other side
    // reads it (connect), or the end it reads (connect_r). False when the
    // time limit passed or keep_waiting returned false first.
    using KEEP_WAITING = std::function<bool()>;
    bool connect(const KEEP_WAITING& keep_waiting = {}, unsigned time_limit_ms = 600000);
    bool connect_r();

    // Helper side: opens an existing pipe by its name (blocking until the
    // other side has it open).
    bool open_for_read();
    bool open_for_write();

    // One message into buffer, at most size bytes:
    //   > 0  the message's length;
    //   0    no whole message has arrived yet (only on the main side, whose
    //        reads do not wait);
    //   -1   the other side closed the pipe, or the pipe failed;
    //   -2   a message longer than size arrived (it is dropped).
    // On the helper side a read waits for a message.
    int read(char* buffer, size_t size);
    // Main side: waits until a read has something to say (a whole message,
    // or the other side's end) or timeout_ms pass; false on the time out.
    bool wait_for_message(unsigned timeout_ms);
    // One message; false when it could not be written whole.
    bool write(const char* begin, const char* end);
    bool write(const std::string& text) { return write(text.data(), text.data() + text.size()); }

private:
    bool fill(size_t want);

    std::string m_path;
    int m_fd = -1;
    int m_error = 0;
    bool m_made = false;      // this object made the FIFO and removes it
    int m_slot = -1;          // where the FIFO is noted for removal at a signal
    bool m_blocking = false;  // reads wait for data
    bool m_seen_writer = false;  // a message came: an end of input is the writer's end
    std::string m_pending;    // bytes read but not yet handed out
};

// The pattern's trailing "XXXXXX" replaced so that no file of that name
// exists in the temporary folder (the runtime's temporary-name function).
std::string thr_unique_pipe_name(const std::string& pattern);

// Removes every FIFO this process made and has not removed yet (their
// objects then remove nothing). Safe in a signal handler.
void thr_remove_named_pipes();
