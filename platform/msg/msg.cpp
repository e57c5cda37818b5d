/*
 * Turns filled message objects into records and delivers them, and also holds the ID registry, the
 * suppression list, the debug channel and the internal-error exit. A message is filled by
 * fill_args(), then msg_post() takes ownership and post() flattens it with to_record(), passing
 * the record first to a report and then to the message database. Echoing reports and uncaptured
 * debug lines meet in emit(), which serialises output under one mutex. The registry, the output
 * sink and the debug settings are process-wide, each behind its own mutex.
 */
#include "msg/msg.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <unistd.h>

#include "cfg/cfg.h"
#include "thr/thr_named_pipe.h"

// ---------------------------------------------------------------------------
// Locations
// ---------------------------------------------------------------------------

MSG_TEXT_LOCATION_SCHEMA* MSG_LOCATION_SCHEMA::cast_to_text() {
    return get_location_type() == LOCATION_TEXT ? static_cast<MSG_TEXT_LOCATION_SCHEMA*>(this) : nullptr;
}

const MSG_TEXT_LOCATION_SCHEMA* MSG_LOCATION_SCHEMA::cast_to_text() const {
    return get_location_type() == LOCATION_TEXT ? static_cast<const MSG_TEXT_LOCATION_SCHEMA*>(this) : nullptr;
}

std::string MSG_TEXT_LOCATION_SCHEMA::to_tcl_string() const {
    const std::string& f = get_file();
    bool needs_braces = f.empty() || f.find_first_of(" \t\n{}[]$\\\";") != std::string::npos;
    std::string file = needs_braces ? "{" + f + "}" : f;
    return "{" + file + " " + std::to_string(m_line) + " " + std::to_string(m_column) + "}";
}

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------

MSG_BASE::~MSG_BASE() = default;

// Works in one pass over the template, so an argument that itself contains "%1!s!" is inserted
// literally and not expanded again. Arguments may be used in any order or repeatedly: "%2!s! at
// %1!d!" with 7 and "x" gives "x at 7".
std::string msg_fill_placeholders(const std::string& text, const std::vector<MSG_ARG>& args) {
    std::string out;
    out.reserve(text.size() + 32);
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // The cast matters because isdigit() is undefined for negative values, which plain char
        // can hold for non-ASCII bytes.
        if (c == '%' && i + 1 < text.size() && isdigit(static_cast<unsigned char>(text[i + 1]))) {
            size_t j = i + 1;
            size_t n = 0;
            while (j < text.size() && isdigit(static_cast<unsigned char>(text[j]))) {
                n = n * 10 + static_cast<size_t>(text[j] - '0');
                ++j;
            }
            // "!s!" or "!d!" (or any "!x!" conversion) after the number
            if (j + 2 < text.size() && text[j] == '!' && text[j + 2] == '!' && n >= 1 && n <= args.size()) {
                // Placeholders count from 1, the vector from 0. The stored variant decides how the
                // value is printed; the letter between the exclamation marks is not consulted.
                const MSG_ARG& a = args[n - 1];
                if (std::holds_alternative<std::string>(a))
                    out += std::get<std::string>(a);
                else
                    out += std::to_string(std::get<long long>(a));
                // j stands on the first '!', so three more characters skip the whole "!s!".
                i = j + 3;
                continue;
            }
        }
        // Also reached by a '%' whose placeholder did not match. Only that one character is
        // copied, and the rest follows on later turns, which leaves the placeholder unchanged.
        out += c;
        ++i;
    }
    return out;
}

// Splits the ID name off before filling, so a slash inside an argument, such as a file path, can't
// be mistaken for the suffix. "Can't open %1!s!/EVESK_X" with "a/b.v" yields the name "EVESK_X"
// and the text "Can't open a/b.v". The unsplit text and the arguments are kept so that clone() can
// fill again.
void MSG_BASE::fill_args(const char* stored_text, std::vector<MSG_ARG> args) {
    m_stored = stored_text ? stored_text : "";
    m_args = std::move(args);
    std::string text = m_stored;
    size_t slash = text.rfind('/');
    // A message may be refilled; without this a text lacking a suffix would keep the previous
    // name.
    m_name.clear();
    if (slash != std::string::npos) {
        std::string suffix = text.substr(slash + 1);
        // A suffix is an ID name: upper-case letters, digits and underscores.
        bool is_id = !suffix.empty() && std::all_of(suffix.begin(), suffix.end(), [](char ch) {
            return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
        });
        // Otherwise the slash belongs to the wording, as in "read/write", and the text stays whole
        // with an empty name. The separate empty test is needed because all_of() is true for an
        // empty range.
        if (is_id) {
            m_name = suffix;
            text.resize(slash);
        }
    }
    m_text = msg_fill_placeholders(text, m_args);
}

MSG_POST::~MSG_POST() = default;

// The detail must be a heap object that nothing else owns, and must be added only once, since the
// unique_ptr deletes it with this message. Null is ignored.
void MSG_POST::add_msg(MSG_POST* detail) {
    if (detail) m_details.emplace_back(detail);
}

// A location object wins over the plain text and is cloned, so the caller may pass one from its
// stack. With neither given, an earlier location stays in place.
void MSG_POST::add_location(const std::string& text, const MSG_LOCATION_SCHEMA* location,
                            const std::string&, const std::string&) {
    if (location)
        m_location = location->clone();
    else if (!text.empty())
        m_location = std::make_unique<MSG_LOCATION_SCHEMA>(text);
}

// Takes a deep copy that no longer depends on the message, which msg_post() deletes straight after
// posting. Details are converted recursively and suppressed ones are dropped.
MSG_RECORD MSG_POST::to_record() const {
    MSG_RECORD r;
    r.id = m_id;
    r.type = m_type;
    r.name = m_name;
    r.text = m_text;
    r.severity_level = m_severity_level;
    r.hierarchy_path = m_hpath;
    r.tags = m_tags;
    r.disabled = m_disabled;
    if (m_location) {
        r.location_file = m_location->get_unmodified_source();
        // Only text locations have a line; for the others location_line stays 0, which format()
        // takes as "no line".
        if (auto* t = m_location->cast_to_text()) r.location_line = t->get_line();
    }
    for (const auto& d : m_details)
        if (!d->is_null()) r.details.push_back(d->to_record());
    return r;
}

// Builds an object of the matching class, then copies the state and clones the details
// recursively, so the two share no location or detail. The caller owns the result. The report
// pointer is copied as it is, and both messages post to the same report.
MSG_POST* MSG_POST::clone() const {
    MSG_POST* c = nullptr;
    switch (m_type) {
    case MSG_POST_TYPE_WARNING: c = is_null() ? new MSG_W_NULL : new MSG_W; break;
    case MSG_POST_TYPE_INFO: c = is_null() ? static_cast<MSG_POST*>(new MSG_I_NULL) : new MSG_I; break;
    default: c = new MSG_E; break;
    }
    // Restores types the switch has no class for: a debug message becomes an MSG_E object but
    // keeps its debug type.
    c->m_type = m_type;
    c->fill_args(m_stored.c_str(), m_args);
    c->m_id = m_id;
    c->m_severity_level = m_severity_level;
    c->m_report = m_report;
    c->m_hpath = m_hpath;
    c->m_tags = m_tags;
    if (m_location) c->m_location = m_location->clone();
    c->m_disabled = m_disabled;
    for (const auto& d : m_details) c->add_msg(d->clone());
    return c;
}

// Does not delete the message; msg_post() does that. One record serves both the report and the
// database, so they get the same content. A report set on the message must still exist at this
// point.
void MSG_POST::post() {
    MSG_REPORT* report = m_report ? m_report : msg_get_default_report();
    MSG_RECORD record = to_record();
    report->receive(record);
    msg_write_to_message_db(record);
}

bool msg_post(MSG_POST* msg, const MSG_LOCATION_SCHEMA* where) {
    // Ownership is taken before any test, so the message is deleted on each way out, including an
    // exception. The caller must not touch it afterwards.
    std::unique_ptr<MSG_POST> owned(msg);
    if (!owned || owned->is_null()) return false;
    // Replaces a location the message already had.
    if (where) owned->add_location(where->get_unmodified_source(), where);
    owned->post();
    return true;
}

// The location lives only for this call, which is enough because add_location() clones it.
bool msg_post_at(MSG_POST* msg, const std::string& file, int line) {
    MSG_TEXT_LOCATION_SCHEMA where(file, line);
    return msg_post(msg, &where);
}

// ---------------------------------------------------------------------------
// Reports
// ---------------------------------------------------------------------------

namespace {

std::mutex g_output_mutex;
std::function<void(const std::string&)> g_output_sink;

// Writes the whole text under the lock, so messages from several threads don't mix within a line.
// The sink is called with the mutex held and must not post echoed messages or call
// msg_set_output(), or it would deadlock.
void emit(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_output_mutex);
    if (g_output_sink) {
        g_output_sink(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

const char* type_word(int type) {
    switch (type) {
    case MSG_POST_TYPE_ERROR: return "Error";
    case MSG_POST_TYPE_WARNING: return "Warning";
    case MSG_POST_TYPE_INFO: return "Info";
    default: return "Debug";
    }
}

// Whether the text already names the place as "<file>(<line>)" (or the
// file alone, for a place without a line), so the place is not repeated.
bool text_names_place(const MSG_RECORD& r) {
    if (r.location_line <= 0) return r.text.find(r.location_file) != std::string::npos;
    return r.text.find(r.location_file + "(" + std::to_string(r.location_line) + ")") != std::string::npos;
}

}  // namespace

// A message without a number (one of the outside tools' or of a stand-in)
// shows none: "Error: text".
std::string MSG_REPORT::format(const MSG_RECORD& r, int indent) {
    std::string out(static_cast<size_t>(indent) * 4, ' ');
    out += type_word(r.type);
    if (r.id != 0) out += " (" + std::to_string(r.id) + ")";
    out += ": " + r.text;
    if (!r.location_file.empty() && !text_names_place(r)) {
        out += " File: " + r.location_file;
        if (r.location_line > 0) out += " Line: " + std::to_string(r.location_line);
    }
    out += "\n";
    for (const auto& d : r.details) out += format(d, indent + 1);
    return out;
}

// Disabled records are stored and counted too, just not printed. The lock ends before emit(), so
// slow output doesn't block readers and a sink may query this report.
void MSG_REPORT::receive(const MSG_RECORD& record) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_records.push_back(record);
    }
    if (m_echo && !record.disabled) emit(format(record));
}

// Counts top-level records only; details inside them are not included.
int MSG_REPORT::get_msg_count(int selector) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_records.begin(), m_records.end(),
                                          [&](const MSG_RECORD& r) { return r.type == selector; }));
}

// Returns a copy, so the caller can walk it without the lock while other threads go on posting.
std::vector<MSG_RECORD> MSG_REPORT::records() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_records;
}

// Matches the whole ID name, among top-level records only.
std::vector<MSG_RECORD> MSG_REPORT::find(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<MSG_RECORD> out;
    for (const auto& r : m_records)
        if (r.name == name) out.push_back(r);
    return out;
}

void MSG_REPORT::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.clear();
}

MSG_REPORT* msg_get_default_report() {
    static MSG_REPORT* report = new MSG_REPORT(true);  // lives until the process ends
    return report;
}

// An empty function brings back standard output.
void msg_set_output(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(g_output_mutex);
    g_output_sink = std::move(sink);
}

// ---------------------------------------------------------------------------
// Registry and suppression
// ---------------------------------------------------------------------------

namespace {

// Created on first use and never destroyed, so registrars that are static objects elsewhere can
// use the mutex and the map during start-up and exit, whatever the order of static initialisation.
std::mutex& registry_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

// Callers must hold registry_mutex() for as long as they use the reference.
std::map<MSG_ID, int>& registry() {
    static auto* r = new std::map<MSG_ID, int>;
    return *r;
}

}  // namespace

// Both arrays must hold count entries, paired by index. An ID registered again takes the later
// type.
MSG_ID_REGISTRAR::MSG_ID_REGISTRAR(const MSG_ID* ids, const int* types, size_t count) {
    std::lock_guard<std::mutex> lock(registry_mutex());
    for (size_t i = 0; i < count; ++i) {
        registry()[ids[i]] = types[i];
        m_ids.push_back(ids[i]);
    }
    msg_set_initialized(true);
}

// Withdraws the IDs but leaves the initialised flag on.
MSG_ID_REGISTRAR::~MSG_ID_REGISTRAR() {
    std::lock_guard<std::mutex> lock(registry_mutex());
    for (MSG_ID id : m_ids) registry().erase(id);
}

// Relies on registered types being zero or more, since -1 means the ID is absent.
bool msg_is_registered(MSG_ID id) { return msg_registered_type(id) >= 0; }

int msg_registered_type(MSG_ID id) {
    std::lock_guard<std::mutex> lock(registry_mutex());
    // Uses find() because operator[] would insert the unknown ID as type 0, an error.
    auto it = registry().find(id);
    return it == registry().end() ? -1 : it->second;
}

size_t msg_registered_count() {
    std::lock_guard<std::mutex> lock(registry_mutex());
    return registry().size();
}

MSG_INDEX& MSG_INDEX::get_default_index() {
    static MSG_INDEX* index = new MSG_INDEX;
    return *index;
}

bool MSG_INDEX::is_suppressed(MSG_ID id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::find(m_suppressed.begin(), m_suppressed.end(), id) != m_suppressed.end();
}

// Keeps each ID at most once, so a single call with on = false undoes any number of earlier
// suppressions. This only records the choice: msg_post() looks at is_null(), not at this list.
void MSG_INDEX::suppress(MSG_ID id, bool on) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find(m_suppressed.begin(), m_suppressed.end(), id);
    if (on && it == m_suppressed.end()) m_suppressed.push_back(id);
    if (!on && it != m_suppressed.end()) m_suppressed.erase(it);
}

void MSG_INDEX::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_suppressed.clear();
}

// ---------------------------------------------------------------------------
// Debug channel
// ---------------------------------------------------------------------------

namespace {

// Constant-initialised, so a registrar that runs during static initialisation can set it without a
// later reset.
std::atomic<bool> g_initialized{false};
std::atomic<long long> g_md_created{0};
// Guards both g_levels and g_capture.
std::mutex g_debug_mutex;
std::map<std::string, int>* g_levels = new std::map<std::string, int>;
std::vector<std::string>* g_capture = nullptr;

// Level of a tag: an explicit level, else "*", else 2 when "debug_msg" is on.
int level_of(const std::string& tag) {
    std::lock_guard<std::mutex> lock(g_debug_mutex);
    auto it = g_levels->find(tag);
    if (it != g_levels->end()) return it->second;
    it = g_levels->find("*");
    if (it != g_levels->end()) return it->second;
    // Tells is_enabled() that no explicit level applies, so the configuration decides. An explicit
    // 0 is different: it silences levels above 0 even when "debug_msg" is on.
    return -1;
}

}  // namespace

bool msg_initialized() { return g_initialized.load(); }
void msg_set_initialized(bool on) { g_initialized = on; }

// One tag with a positive level is enough. The inner scope releases the mutex before the
// configuration is asked.
bool MSG_D::debug_messages_enabled(MSG_REPORT*) {
    {
        std::lock_guard<std::mutex> lock(g_debug_mutex);
        for (const auto& [tag, level] : *g_levels)
            if (level > 0) return true;
    }
    return cfg_is_on("debug_msg", false);
}

bool MSG_D::is_enabled(const char* tag, MSG_D_LEVEL level) const {
    int l = level_of(tag ? tag : "");
    if (l < 0) l = cfg_is_on("debug_msg", false) ? static_cast<int>(cfg_get_int_value("debug_msg_level", 2)) : 0;
    // With level 2, lines of level 1 and 2 show and those of level 3 don't. A level 0 line passes
    // even when debugging is off, because the fallback is 0.
    return level <= l;
}

void MSG_D::set_level(const std::string& tag, MSG_D_LEVEL level) {
    std::lock_guard<std::mutex> lock(g_debug_mutex);
    (*g_levels)[tag] = level;
}

void MSG_D::reset_levels() {
    std::lock_guard<std::mutex> lock(g_debug_mutex);
    g_levels->clear();
}

void MSG_D::disable_color_table_insertion() {}
void MSG_D::enable_color_table_insertion() {}
MSG_D::MSG_D(MSG_REPORT* report) : m_report(report) { ++g_md_created; }
long long MSG_D::instances_created() { return g_md_created.load(); }

// The vector is not owned and must outlive the capture; pass null to return to printing.
void msg_debug_capture(std::vector<std::string>* sink) {
    std::lock_guard<std::mutex> lock(g_debug_mutex);
    g_capture = sink;
}

// Formats twice, first to measure and then to write. The first pass needs its own copy because
// vsnprintf() consumes the argument list. The caller still has to call va_end() on args.
bool msg_local_vdebug(const char* tag, MSG_D_LEVEL level, const char* format, va_list args) {
    MSG_D d;
    if (!d.is_enabled(tag, level)) return false;
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        // One extra byte for the terminating null that vsnprintf() writes; the resize below
        // removes it again.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(n));
    }
    {
        // Held while appending, so threads can't corrupt the captured vector, and released before
        // emit() takes the output mutex. Captured text is kept exactly as formatted, while a
        // printed line gets a newline if it lacks one.
        std::lock_guard<std::mutex> lock(g_debug_mutex);
        if (g_capture) {
            g_capture->push_back(text);
            return true;
        }
    }
    std::string line = text;
    if (line.empty() || line.back() != '\n') line += '\n';
    emit(line);
    return true;
}

bool msg_local_debug(const char* tag, MSG_D_LEVEL level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    bool shown = msg_local_vdebug(tag, level, format, args);
    va_end(args);
    return shown;
}

// ---------------------------------------------------------------------------
// Internal errors
// ---------------------------------------------------------------------------

namespace {
std::atomic<bool> g_throw_internal{false};
}

void MSG_INTERNAL_ERROR::set_throw_for_tests(bool on) { g_throw_internal = on; }

void MSG_INTERNAL_ERROR::report(const char* condition, const char* tag, const char* file, int line) {
    std::string cond = condition ? condition : "";
    std::string t = tag ? tag : "";
    std::string f = file ? file : "";
    std::string text = "*** Internal Error: " + cond + " (" + t + ") at " + f + ":" + std::to_string(line) + "\n";
    // Thrown before anything is flushed or printed, so a test sees the exception alone and the
    // process stays usable.
    if (g_throw_internal) throw MSG_INTERNAL_ERROR_EXCEPTION(text, cond, t, f, line);
    // The messages that led here are the ones most worth keeping.
    msg_flush_message_db();
    // _exit() doesn't flush stdio buffers, so output still waiting there would be lost.
    std::fflush(stdout);
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
    // _exit runs no destructor: the named pipes this process made would
    // stay in the temporary folder.
    thr_remove_named_pipes();
    _exit(2);
}
