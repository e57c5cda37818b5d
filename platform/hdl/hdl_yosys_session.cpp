#include "hdl/hdl_yosys_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "cfg/cfg.h"
#include "fio/fio_atomic.h"
#include "hdl/hdl_tools.h"
#include "ipc/ipc_launch.h"

namespace {

// A source file's size and a digest of its bytes; size -1 when it cannot be
// read.
struct STAMP {
    long long size = -1;
    size_t digest = 0;
    bool operator==(const STAMP&) const = default;
};

STAMP stamp_of_text(std::string_view text) {
    return {static_cast<long long>(text.size()), std::hash<std::string_view>{}(text)};
}

STAMP stamp_of(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return {};
    return stamp_of_text(hdl_read_text_file(path));
}

struct SHARED_YOSYS {
    std::mutex mutex;
    // The requests' script and log, written again by each request: one
    // folder for all, removed with the run's temporary folder (and after
    // the process, which may still be writing there: members end in the
    // reverse order).
    FIO_TEMP_DIR folder;
    // yosys reads its requests as a script on its standard input, with the
    // arguments the launcher starts it with ahead (ipc_launch.h).
    IPC_TOOL_SESSION session{IPC_TOOL_YOSYS,
                             {std::begin(IPC_YOSYS_SESSION_ARGS), std::end(IPC_YOSYS_SESSION_ARGS) - 1}};
    int requests = 0;
    // What was taken out of the current request's log to keep it small.
    struct LOG_TRIM {
        bool trimmed = false;
        unsigned long long head_end = 0;  // bytes kept at its start
        unsigned long long scanned = 0;   // bytes up to which its lines were looked at and freed
        unsigned long long left_out = 0;  // bytes freed that were not message lines
        std::string messages;             // its error and warning lines in the freed part
        unsigned long long messages_left_out = 0;
    } trim;
    bool recorded = false;
    HDL_SESSION_DESIGN design;
    std::vector<STAMP> stamps;
    // The request sent ahead, not read yet (see hdl_yosys_session_send_ahead).
    struct AHEAD {
        bool pending = false;
        std::string script, write, output;
        std::string end;
        std::string log;
    } ahead;
};

SHARED_YOSYS& shared() {
    static SHARED_YOSYS s;
    return s;
}

bool write_all(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out.flush());
}

}  // namespace

bool hdl_yosys_session_enabled() { return cfg_is_on("hdl_shared_yosys", true); }

namespace {

// The folder of the requests' files, made again when it has gone.
std::string request_folder(SHARED_YOSYS& s, std::string* error) {
    struct stat st;
    if (s.folder.valid() && ::stat(s.folder.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return s.folder.path();
    return s.folder.create("torvane-yosys-", error) ? s.folder.path() : std::string();
}

// A request as yosys gets it: the command lines, the log they write, and
// the line yosys prints at its end.
struct REQUEST {
    std::string commands, log, end;
};

// The next word of text as yosys reads a command line: words are parted
// by blanks, and one that starts with a double quote runs to the quote that
// ends a word (a quote and ';' end the word and its command).
std::string next_word(std::string_view& text) {
    constexpr std::string_view blanks = " \t\r\n";
    size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string_view::npos) begin = text.size();
    if (begin < text.size() && text[begin] == '"') {
        for (size_t i = begin + 1; i < text.size(); ++i) {
            if (text[i] != '"') continue;
            if (i + 1 == text.size() || blanks.find(text[i + 1]) != std::string_view::npos) {
                std::string word(text.substr(begin, i + 1 - begin));
                text.remove_prefix(i + 1);
                return word;
            }
            if (text[i + 1] == ';' && (i + 2 == text.size() || blanks.find(text[i + 2]) != std::string_view::npos)) {
                std::string word(text.substr(begin, i + 2 - begin));
                text.remove_prefix(i + 2);
                return word;
            }
        }
    }
    size_t end = text.find_first_of(blanks, begin);
    if (end == std::string_view::npos) end = text.size();
    std::string word(text.substr(begin, end - begin));
    text.remove_prefix(end);
    return word;
}

// The commands of a script, each as yosys reads it; false when the script
// holds what a script file runs otherwise than a line of commands: a
// comment, a shell command, a label, a line continuation, a command
// ending in ";;" (which cleans the design), or text that a command reads
// from the lines after it ("<<EOT").
bool script_commands(const std::string& script, std::vector<std::string>* commands) {
    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        std::string_view line(script.data() + start, end - start);
        start = end + 1;
        std::string command;
        bool first = true;
        for (std::string word = next_word(line); !word.empty(); word = next_word(line), first = false) {
            if (word[0] == '#' || (first && (word[0] == '!' || word.back() == ':')) || word.back() == '\\' ||
                word.ends_with(";;") || word.starts_with("<<"))
                return false;
            const bool last = word.back() == ';';
            if (last) word.pop_back();
            if (!word.empty()) command += (command.empty() ? "" : " ") + word;
            if (last && !command.empty()) commands->push_back(std::move(command));
            if (last) command.clear();
        }
        if (!command.empty()) commands->push_back(std::move(command));
    }
    return !commands->empty();
}

// The request as yosys gets it. A script of plain commands goes as one line
// of its own, each command in a tee of the log, the end line last: yosys
// checks the whole design after each line it runs, not after each command
// (a check of the EPFL arbiter, 24,000 cells, takes 36 ms), so the end line
// comes before any check. Any other script runs from its file.
bool prepare(SHARED_YOSYS& s, const std::string& script, REQUEST* q, IPC_TOOL_RESULT* failed) {
    std::string error;
    std::string dir = request_folder(s, &error);
    failed->tool = IPC_TOOL_YOSYS;
    if (dir.empty() || !hdl_yosys_plain_word(dir)) {
        failed->process.error = "cannot use a temporary folder for yosys: " + (dir.empty() ? error : dir);
        return false;
    }
    q->log = dir + "/request.log";
    s.trim = {};
    // The request's first command writes the log anew; one left over would
    // be taken for this request's when yosys ends before it gets that far.
    std::error_code gone;
    std::filesystem::remove(q->log, gone);
    const std::string end = "torvane-request-end-" + std::to_string(++s.requests);
    q->end = end;
    std::vector<std::string> commands;
    if (script_commands(script, &commands)) {
        q->commands.clear();
        for (const std::string& c : commands)
            q->commands += (q->commands.empty() ? "tee -q -o " : "; tee -q -a ") + q->log + " " + c;
        q->commands += "; log -stderr " + end + "\n";
        return true;
    }
    const std::string script_path = dir + "/request.ys";
    if (!write_all(script_path, script)) {
        failed->process.error = "cannot write the yosys script " + script_path;
        return false;
    }
    q->commands = "tee -q -o " + q->log + " script " + script_path + "\nlog -stderr " + end + "\n";
    return true;
}

// A request's log is kept small while yosys writes it: past
// LOG_TRIM_AT it keeps its first LOG_HEAD and last LOG_TAIL bytes, the
// error and warning lines between them (up to LOG_MESSAGES_KEPT bytes of
// them) and a count of what went. Yosys can write hundreds of megabytes a
// second (a generate block recursing without end), and the log lies in the
// run's temporary folder, which may be memory.
constexpr unsigned long long LOG_TRIM_AT = 16ull << 20;
constexpr unsigned long long LOG_HEAD = 256ull << 10;
constexpr unsigned long long LOG_TAIL = 1ull << 20;
constexpr size_t LOG_MESSAGES_KEPT = 4u << 20;

// Bytes [from, to) of a file ("" when it cannot be read).
std::string read_range(const std::string& path, unsigned long long from, unsigned long long to) {
    if (to <= from) return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text(to - from, '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(from + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    return text;
}

// Whether a log line may be a message: the parser reads only these.
bool message_line(std::string_view line) {
    return line.find("ERROR: ") != std::string_view::npos || line.find("Warning: ") != std::string_view::npos;
}

// The message lines of the log's bytes [from, to), read a piece at a time
// (what yosys has just written, most of it no message), added to t's; the
// end of the last whole line among them (from when there is none).
unsigned long long take_message_lines(const std::string& log, unsigned long long from, unsigned long long to,
                                      SHARED_YOSYS::LOG_TRIM& t) {
    constexpr size_t piece = 1u << 20;
    const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return from;
    static thread_local std::vector<char> buffer(piece);
    std::string line;  // the line read so far
    unsigned long long end = from;
    for (unsigned long long at = from; at < to;) {
        const ssize_t n = ::pread(fd, buffer.data(), std::min<unsigned long long>(piece, to - at), static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::string_view got(buffer.data(), static_cast<size_t>(n));
        for (size_t nl = got.find('\n'); nl != std::string_view::npos; nl = got.find('\n')) {
            line.append(got.substr(0, nl + 1));
            got.remove_prefix(nl + 1);
            end = at + (static_cast<size_t>(n) - got.size());
            if (message_line(line)) {
                if (t.messages.size() + line.size() <= LOG_MESSAGES_KEPT) t.messages += line;
                else ++t.messages_left_out;
            }
            line.clear();
        }
        line.append(got);
        at += static_cast<unsigned long long>(n);
    }
    ::close(fd);
    return end;
}

// Frees the log between its head and tail once it holds LOG_TRIM_AT
// bytes, keeping the message lines of what is freed.
void trim_log(SHARED_YOSYS::LOG_TRIM& t, const std::string& log) {
    struct stat st;
    if (::stat(log.c_str(), &st) != 0 || static_cast<unsigned long long>(st.st_blocks) * 512 < LOG_TRIM_AT) return;
    const auto size = static_cast<unsigned long long>(st.st_size);
    if (!t.trimmed) {
        const std::string head = read_range(log, 0, LOG_HEAD);
        const size_t end = head.rfind('\n');
        t.head_end = end == std::string::npos ? 0 : end + 1;
        t.scanned = t.head_end;
    }
    if (size < t.scanned + LOG_TAIL) return;
    const size_t messages_before = t.messages.size();
    const unsigned long long messages_left_out_before = t.messages_left_out;
    const unsigned long long end = take_message_lines(log, t.scanned, size - LOG_TAIL, t);
    if (end == t.scanned) return;
    if (!fio_free_file_range(log, t.scanned, end)) {
        // A file system that cannot free a range: the lines taken would be
        // read again; the run's scratch bound still stops yosys.
        t.messages.resize(messages_before);
        t.messages_left_out = messages_left_out_before;
        return;
    }
    t.trimmed = true;
    t.left_out += end - t.scanned - (t.messages.size() - messages_before);
    t.scanned = end;
}

// The request's log as the result shows it: whole, or its head, a line
// saying what was left out, the message lines of that part and its tail.
std::string read_log(const SHARED_YOSYS& s, const std::string& log) {
    if (!s.trim.trimmed) return hdl_read_text_file(log);
    SHARED_YOSYS::LOG_TRIM t = s.trim;
    struct stat st;
    const auto size = ::stat(log.c_str(), &st) == 0 ? static_cast<unsigned long long>(st.st_size) : t.scanned;
    // What yosys wrote after the last trim is cut as well.
    if (size > t.scanned + LOG_TAIL) {
        const size_t messages_before = t.messages.size();
        const unsigned long long end = take_message_lines(log, t.scanned, size - LOG_TAIL, t);
        t.left_out += end - t.scanned - (t.messages.size() - messages_before);
        t.scanned = end;
    }
    std::string note = "torvane: " + std::to_string(t.left_out) + " bytes of this log were left out here, all but its "
                       "error and warning lines";
    if (t.messages_left_out > 0) note += " (" + std::to_string(t.messages_left_out) + " of those went too)";
    return read_range(log, 0, t.head_end) + note + "\n" + t.messages + read_range(log, t.scanned, size);
}

// The share of the scratch file system a run may fill, in percent.
constexpr long long SCRATCH_SHARE_PERCENT = 25;
// The room a run leaves free on the scratch file system: a hundredth of it,
// at most this much.
constexpr unsigned long long SCRATCH_RESERVE = 64ull << 20;

std::string megabytes(unsigned long long bytes) { return std::to_string((bytes + (1u << 19)) >> 20) + " MB"; }

// Why the run's scratch files may not grow further, "" while they may:
// they fill more than the set share of their file system, or it is all
// but full.
std::string scratch_problem(const std::string& run_folder) {
    FIO_SCRATCH_USE use;
    if (run_folder.empty() || !fio_scratch_use(run_folder, &use)) return {};
    long long percent = cfg_get_int_value("scratch_share_percent", SCRATCH_SHARE_PERCENT);
    percent = std::clamp<long long>(percent, 1, 100);
    const unsigned long long allowed = use.size / 100 * static_cast<unsigned long long>(percent);
    if (use.used > allowed)
        return "its scratch files in \"" + run_folder + "\" take " + megabytes(use.used) + ", more than the " +
               std::to_string(percent) + "% of that file system (" + megabytes(allowed) +
               ") a run may fill (the setting \"scratch_share_percent\"; TMPDIR names another folder)";
    if (use.available < std::min(SCRATCH_RESERVE, use.size / 100))
        return "the file system of its scratch folder \"" + run_folder + "\" has only " + megabytes(use.available) +
               " left; free room there or name another folder with TMPDIR";
    return {};
}

// What a request waits for yosys with: the log kept small, the scratch
// files within bounds.
IPC_TOOL_SESSION::WATCH request_watch(SHARED_YOSYS& s, const std::string& log) {
    return [&s, log] {
        trim_log(s.trim, log);
        return scratch_problem(std::filesystem::path(s.folder.path()).parent_path().string());
    };
}

// What a request wrote: its log is its standard error, and an error there
// fails it. A command that fails ends the process (whatever it held is
// gone with it), and the log then holds the request's messages up to the
// error; a process that was killed, or that never wrote the log, leaves
// what it wrote on its own standard error.
IPC_TOOL_RESULT finish(SHARED_YOSYS& s, IPC_TOOL_RESULT r, const std::string& log) {
    const bool reached_end = r.process.ok();
    if (!reached_end) {
        s.recorded = false;
        struct stat st;
        const bool failed = r.process.started && !r.process.timed_out && !r.process.signaled && r.stopped_by.empty() &&
                            r.process.exit_code > 0 && ::stat(log.c_str(), &st) == 0;
        if (!failed) {
            hdl_yosys_full_names(&r.diagnostics);
            return r;
        }
    }
    r.process.err = read_log(s, log);
    r.process.out.clear();
    r.diagnostics = ipc_tool_diagnostics(IPC_TOOL_YOSYS, r.process.err);
    hdl_yosys_full_names(&r.diagnostics);
    if (reached_end) r.process.exit_code = r.error_count() == 0 ? 0 : 1;
    return r;
}

// A request sent ahead that no request takes: it may finish while the
// next one is made ready; one that takes longer has work nobody waits for,
// and the process ends (the next request starts it again). Either way the
// design it leaves serves nobody.
void drop_ahead(SHARED_YOSYS& s) {
    if (!s.ahead.pending) return;
    s.ahead.pending = false;
    s.recorded = false;
    s.design = {};
    IPC_TOOL_RESULT r = s.session.receive(s.ahead.end, 0.05);
    if (!r.process.ok()) s.session.stop();
    std::error_code ec;
    std::filesystem::remove(s.ahead.output, ec);
}

IPC_TOOL_RESULT run_locked(SHARED_YOSYS& s, const std::string& script, double time_limit_seconds) {
    drop_ahead(s);
    s.design.top.clear();
    REQUEST q;
    IPC_TOOL_RESULT r;
    if (!prepare(s, script, &q, &r)) return r;
    if (!s.session.send(q.commands, &r)) return r;
    return finish(s, s.session.receive(q.end, time_limit_seconds, request_watch(s, q.log)), q.log);
}

}  // namespace

IPC_TOOL_RESULT hdl_yosys_session_run(const std::string& script, double time_limit_seconds) {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return run_locked(s, script, time_limit_seconds);
}

void hdl_yosys_session_send_ahead(const std::string& script, const std::string& write, const std::string& extension) {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    drop_ahead(s);
    if (!s.session.running()) return;  // a process that has gone holds no design
    std::string error;
    const std::string dir = request_folder(s, &error);
    const std::string output = dir + "/ahead" + extension;
    if (dir.empty() || !hdl_yosys_plain_word(output)) return;
    REQUEST q;
    IPC_TOOL_RESULT r;
    if (!prepare(s, script + "\n" + write + " " + output + "\n", &q, &r) || !s.session.send(q.commands, &r)) return;
    s.ahead = {true, script, write, output, q.end, q.log};
}

std::string hdl_yosys_session_ahead_file(const std::string& script, const std::string& write) {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.ahead.pending || s.ahead.script != script || s.ahead.write != write) return {};
    return s.ahead.output;
}

namespace {

// Moves a file, copying it when the two folders lie on different file
// systems (the run's folder may be in memory and the caller's on disk).
bool move_file(const std::string& from, const std::string& to, std::error_code* ec) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) {
        *ec = std::error_code(errno, std::generic_category());
        return false;
    }
    if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, *ec)) return false;
    std::filesystem::remove(from, *ec);
    ec->clear();
    return true;
}

}  // namespace

IPC_TOOL_RESULT hdl_yosys_session_run_writing(const std::string& script, const std::string& write,
                                              const std::string& path, double time_limit_seconds) {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.ahead.pending) return run_locked(s, script + "\n" + write + " " + path + "\n", time_limit_seconds);
    if (s.ahead.script != script || s.ahead.write != write ||
        std::filesystem::path(s.ahead.output).extension() != std::filesystem::path(path).extension()) {
        // The design is no longer the one this request expects: the caller
        // makes it on its own.
        drop_ahead(s);
        IPC_TOOL_RESULT not_run;
        not_run.tool = IPC_TOOL_YOSYS;
        not_run.process.error = "the shared yosys process went on with another request";
        return not_run;
    }
    s.ahead.pending = false;
    s.design.top.clear();
    IPC_TOOL_RESULT r =
        finish(s, s.session.receive(s.ahead.end, time_limit_seconds, request_watch(s, s.ahead.log)), s.ahead.log);
    // The file goes where the caller asked for it; one that cannot be
    // moved there is made again by the caller on its own.
    std::error_code ec;
    if (std::filesystem::exists(s.ahead.output, ec) && !move_file(s.ahead.output, path, &ec)) {
        IPC_TOOL_RESULT failed;
        failed.tool = IPC_TOOL_YOSYS;
        failed.process.error = "cannot move " + s.ahead.output + " to " + path + ": " + ec.message();
        std::filesystem::remove(s.ahead.output, ec);
        return failed;
    }
    return r;
}

bool hdl_yosys_session_unused() {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.requests == 0;
}

IPC_TOOL_RESULT hdl_yosys_session_run_first(const std::string& script, double time_limit_seconds, bool* ran) {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    *ran = s.requests == 0;
    return *ran ? run_locked(s, script, time_limit_seconds) : IPC_TOOL_RESULT{};
}

void hdl_yosys_session_prestart() {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.requests == 0 && s.session.starts() == 0) s.session.prestart();
}

int hdl_yosys_session_starts() { return shared().session.starts(); }

bool hdl_yosys_session_runs_in(const std::string& dir) {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    const int pid = s.session.pid();
    std::error_code ec;
    if (pid <= 0) return std::filesystem::current_path(ec) == dir && !ec;
    const std::filesystem::path cwd = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
    return !ec && cwd == dir;
}

namespace {

// What the process holds goes with it.
void forget_held_locked(SHARED_YOSYS& s) {
    s.ahead.pending = false;
    s.recorded = false;
    s.design = {};
}

}  // namespace

void hdl_yosys_session_end_soon() {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    forget_held_locked(s);
    s.session.end_soon();
}

void hdl_yosys_session_stop() {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    forget_held_locked(s);
    s.session.stop();
}

void hdl_yosys_session_record(const HDL_SESSION_DESIGN& design, const std::vector<std::string_view>& texts) {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.design = design;
    s.stamps.clear();
    const bool read = texts.size() == design.files.size();
    for (size_t i = 0; i < design.files.size(); ++i)
        s.stamps.push_back(read ? stamp_of_text(texts[i]) : stamp_of(design.files[i]));
    s.recorded = true;
}

void hdl_yosys_session_forget() {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.recorded = false;
    s.design = {};
}

const HDL_SESSION_DESIGN* hdl_yosys_session_design_for(const std::vector<std::string>& files) {
    SHARED_YOSYS& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.recorded || files != s.design.files) return nullptr;
    for (size_t i = 0; i < files.size(); ++i)
        if (!(stamp_of(files[i]) == s.stamps[i]) || s.stamps[i].size < 0) return nullptr;
    return &s.design;
}
