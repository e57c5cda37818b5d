#include "thr/thr_named_pipe.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t LENGTH_BYTES = 4;

std::string temporary_folder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

std::string pipe_path(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    return temporary_folder() + "/" + name;
}

// The FIFOs this process made and has not removed yet, so that a signal
// that ends it (an interrupt, a termination, a hang-up) removes them too:
// a slot holds a path of its own (the handler reads only these and calls
// only unlink). A FIFO made when every slot is taken is removed only by
// its owner.
constexpr size_t MADE_SLOTS = 1024;
std::atomic<char*> s_made[MADE_SLOTS];

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction s_previous[std::size(ENDING_SIGNALS)];

void remove_and_end(int signal_number) {
    thr_remove_named_pipes();
    // The signal's earlier action, taken once this handler returns.
    for (size_t i = 0; i < std::size(ENDING_SIGNALS); ++i)
        if (ENDING_SIGNALS[i] == signal_number) sigaction(signal_number, &s_previous[i], nullptr);
    raise(signal_number);
}

// Signals the process ignores stay ignored.
void remove_on_ending_signals() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (size_t i = 0; i < std::size(ENDING_SIGNALS); ++i) {
            struct sigaction action {};
            action.sa_handler = remove_and_end;
            sigemptyset(&action.sa_mask);
            if (sigaction(ENDING_SIGNALS[i], nullptr, &s_previous[i]) != 0 || s_previous[i].sa_handler == SIG_IGN)
                continue;
            sigaction(ENDING_SIGNALS[i], &action, nullptr);
        }
    });
}

// The slot now holding a copy of path; -1 when none is free.
int note_made(const std::string& path) {
    remove_on_ending_signals();
    char* copy = strdup(path.c_str());
    if (copy == nullptr) return -1;
    for (size_t i = 0; i < MADE_SLOTS; ++i) {
        char* empty = nullptr;
        if (s_made[i].compare_exchange_strong(empty, copy)) return static_cast<int>(i);
    }
    std::free(copy);
    return -1;
}

// False when the FIFO noted in the slot was removed already.
bool forget_made(int slot) {
    if (slot < 0) return true;
    char* path = s_made[slot].exchange(nullptr);
    std::free(path);
    return path != nullptr;
}

}  // namespace

void thr_remove_named_pipes() {
    for (std::atomic<char*>& slot : s_made) {
        // Left allocated: this runs in a signal handler.
        if (char* path = slot.exchange(nullptr)) unlink(path);
    }
}

std::string thr_unique_pipe_name(const std::string& pattern) {
    std::string path = pipe_path(pattern);
    std::vector<char> text(path.begin(), path.end());
    text.push_back('\0');
    const int fd = mkstemp(text.data());
    if (fd < 0) return path;  // creating the FIFO then fails and says why
    close(fd);
    unlink(text.data());
    return text.data();
}

THR_NAMED_PIPE::THR_NAMED_PIPE(const std::string& name) : m_path(pipe_path(name)) {}

THR_NAMED_PIPE::~THR_NAMED_PIPE() {
    if (m_fd >= 0) close(m_fd);
    if (m_made && forget_made(m_slot)) unlink(m_path.c_str());
}

bool THR_NAMED_PIPE::create() {
    if (mkfifo(m_path.c_str(), 0600) != 0) {
        m_error = errno;
        return false;
    }
    m_made = true;
    m_slot = note_made(m_path);
    return true;
}

bool THR_NAMED_PIPE::create_r() { return create(); }

bool THR_NAMED_PIPE::connect(const KEEP_WAITING& keep_waiting, unsigned time_limit_ms) {
    // Opening a FIFO for writing without waiting fails (ENXIO) until a
    // reader has it open: poll, so that a helper that never comes cannot
    // hold the caller.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(time_limit_ms);
    while (true) {
        m_fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd >= 0) break;
        if (errno != ENXIO) {
            m_error = errno;
            return false;
        }
        if ((keep_waiting && !keep_waiting()) || std::chrono::steady_clock::now() > end) {
            m_error = ETIMEDOUT;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A helper that ends while a message is under way must not end this
    // process with SIGPIPE: the write fails instead.
    std::signal(SIGPIPE, SIG_IGN);
    // Writes wait for room: a message is written whole.
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool THR_NAMED_PIPE::connect_r() {
    m_fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) m_error = errno;
    return m_fd >= 0;
}

bool THR_NAMED_PIPE::open_for_read() {
    m_fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) m_error = errno;
    m_blocking = true;
    return m_fd >= 0;
}

bool THR_NAMED_PIPE::open_for_write() {
    m_fd = open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
    if (m_fd < 0) m_error = errno;
    return m_fd >= 0;
}

// Reads until m_pending holds want bytes; false when they are not there
// yet (non-waiting side) or the pipe ended (then m_error is set, or EPIPE
// for a closed writer).
bool THR_NAMED_PIPE::fill(size_t want) {
    char chunk[4096];
    while (m_pending.size() < want) {
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        if (got > 0) {
            m_pending.append(chunk, static_cast<size_t>(got));
            continue;
        }
        if (got == 0) {
            // No writer: before the other side connected (non-waiting
            // side, nothing seen yet) that only means "not yet".
            m_error = EPIPE;
            return false;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN) m_error = errno;
        return false;
    }
    return true;
}

int THR_NAMED_PIPE::read(char* buffer, size_t size) {
    if (m_fd < 0) return -1;
    m_error = 0;
    if (!fill(LENGTH_BYTES)) {
        if (m_error == 0) return 0;
        // No writer yet on the side that does not wait: not an end.
        if (m_error == EPIPE && !m_blocking && !m_seen_writer) return 0;
        return -1;
    }
    m_seen_writer = true;
    uint32_t length = 0;
    std::memcpy(&length, m_pending.data(), LENGTH_BYTES);
    if (!fill(LENGTH_BYTES + length)) return m_error != 0 ? -1 : 0;
    const bool fits = length <= size;
    if (fits) std::memcpy(buffer, m_pending.data() + LENGTH_BYTES, length);
    m_pending.erase(0, LENGTH_BYTES + length);
    return fits ? static_cast<int>(length) : -2;
}

bool THR_NAMED_PIPE::wait_for_message(unsigned timeout_ms) {
    if (m_fd < 0) return true;  // a read says why
    // A message read in with an earlier one is there already.
    if (m_pending.size() >= LENGTH_BYTES) {
        uint32_t length = 0;
        std::memcpy(&length, m_pending.data(), LENGTH_BYTES);
        if (m_pending.size() - LENGTH_BYTES >= length) return true;
    }
    pollfd ready{m_fd, POLLIN, 0};
    while (true) {
        const int got = ::poll(&ready, 1, static_cast<int>(timeout_ms));
        if (got < 0 && errno == EINTR) continue;
        if (got > 0 && (ready.revents & POLLIN) == 0 && !m_seen_writer) {
            // A writer came and went before it wrote: a read says "not yet"
            // while the pipe says it has ended at once; no wait spins on it.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeout_ms, 1U)));
            return false;
        }
        return got != 0;  // data, the writer's end, or a failure a read reports
    }
}

bool THR_NAMED_PIPE::write(const char* begin, const char* end) {
    if (m_fd < 0) return false;
    const uint32_t length = static_cast<uint32_t>(end - begin);
    std::string frame(LENGTH_BYTES, '\0');
    std::memcpy(frame.data(), &length, LENGTH_BYTES);
    frame.append(begin, end);
    size_t done = 0;
    while (done < frame.size()) {
        const ssize_t put = ::write(m_fd, frame.data() + done, frame.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            m_error = errno;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}
