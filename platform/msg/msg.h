// Message library: errors, warnings and infos posted by message ID, the
// debug channel, and the internal-error report for broken invariants.
//
// Messages are heap objects built by the per-ID constructor functions of
// each library's catalogue. A caller fills a message, attaches detail
// messages (the parent owns them from then on), posts it and deletes it.
// Posted messages land in a report: the default report prints each message
// on standard output and keeps a record of it so callers and tests can ask
// what was posted.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

// Severity codes of message-ID registration.
enum MSG_POST_TYPE : int {
    MSG_POST_TYPE_ERROR = 0,
    MSG_POST_TYPE_INFO = 1,
    MSG_POST_TYPE_WARNING = 2,
    MSG_POST_TYPE_DEBUG = 3,
};

// How loudly a condition is reported, as a project assignment chooses it
// (CONNECTED_OUTPUT_PORT_MESSAGE_LEVEL, for one): the assignment's
// enumerated values. The "if used" levels report only what is used outside.
enum MSG_LEVEL : int {
    MSG_LEVEL_DEBUG = 3,  // a debug line only
    MSG_LEVEL_WARNING_IF_USED = 141,
    MSG_LEVEL_WARNING = 142,
    MSG_LEVEL_ERROR_IF_USED = 143,
    MSG_LEVEL_ERROR = 144,
};

// Kinds of tag a message can carry about the instance it concerns.
enum MSG_TAG_TYPE : int {
    MSG_TAG_HPATH = 0,
    MSG_TAG_LIBRARY = 1,
    MSG_TAG_COMPONENT = 2,
    MSG_TAG_LINE = 3,
    MSG_TAG_FILE = 4,
};

using MSG_ID = uint32_t;
using MSG_D_LEVEL = int;

// ---------------------------------------------------------------------------
// Locations
// ---------------------------------------------------------------------------

// Where in the user's sources a message points. Type 1 is a text location
// (file, line, column); other kinds are named by their source text alone.
class MSG_LOCATION_SCHEMA {
public:
    enum LOCATION_TYPE { LOCATION_NONE = 0, LOCATION_TEXT = 1, LOCATION_NAME = 2 };
    explicit MSG_LOCATION_SCHEMA(std::string source = {}) : m_source(std::move(source)) {}
    virtual ~MSG_LOCATION_SCHEMA() = default;
    virtual int get_location_type() const { return LOCATION_NAME; }
    virtual std::unique_ptr<MSG_LOCATION_SCHEMA> clone() const {
        return std::make_unique<MSG_LOCATION_SCHEMA>(*this);
    }
    const std::string& get_source() const { return m_source; }
    // The source text as the user wrote it (file name for text locations).
    const std::string& get_unmodified_source() const { return m_source; }
    class MSG_TEXT_LOCATION_SCHEMA* cast_to_text();
    const class MSG_TEXT_LOCATION_SCHEMA* cast_to_text() const;

protected:
    std::string m_source;
};

class MSG_TEXT_LOCATION_SCHEMA : public MSG_LOCATION_SCHEMA {
public:
    MSG_TEXT_LOCATION_SCHEMA(std::string file, int line, int column = 0)
        : MSG_LOCATION_SCHEMA(std::move(file)), m_line(line), m_column(column) {}
    int get_location_type() const override { return LOCATION_TEXT; }
    std::unique_ptr<MSG_LOCATION_SCHEMA> clone() const override {
        return std::make_unique<MSG_TEXT_LOCATION_SCHEMA>(*this);
    }
    const std::string& get_file() const { return m_source; }
    int get_line() const { return m_line; }
    int get_column() const { return m_column; }
    // "{file line column}" as a Tcl list; the file is braced when it needs it.
    std::string to_tcl_string() const;

private:
    int m_line;
    int m_column;
};

// The text of a location's source, as stored in the hierarchy database.
class MSG_IDENTIFIER {
public:
    explicit MSG_IDENTIFIER(std::string s = {}) : m_string(std::move(s)) {}
    const std::string& get_string() const { return m_string; }

private:
    std::string m_string;
};

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------

using MSG_ARG = std::variant<std::string, long long>;

class MSG_REPORT;

// One posted message as a report keeps it.
struct MSG_RECORD {
    MSG_ID id = 0;
    int type = MSG_POST_TYPE_ERROR;  // MSG_POST_TYPE
    std::string name;                // ID name from the stored text, e.g. "EVESK_..."
    std::string text;                // placeholders filled, suffix removed
    int severity_level = 0;
    std::string hierarchy_path;
    std::vector<std::pair<int, std::string>> tags;
    std::string location_file;       // empty when the message has no location
    int location_line = 0;
    bool disabled = false;           // disabled for the instance it concerns
    std::vector<MSG_RECORD> details;
};

class MSG_BASE {
public:
    MSG_BASE(const MSG_BASE&) = delete;
    MSG_BASE& operator=(const MSG_BASE&) = delete;
    virtual ~MSG_BASE();

    // Stores the text ("text/<severity letter><ID name>") and fills its
    // "%N!s!" / "%N!d!" placeholders from the arguments in order.
    void fill_args(const char* stored_text, std::vector<MSG_ARG> args);
    template <typename... A>
    void fill(const char* stored_text, A&&... a) {
        fill_args(stored_text, std::vector<MSG_ARG>{to_arg(std::forward<A>(a))...});
    }
    void set_id(MSG_ID id) { m_id = id; }
    MSG_ID get_id() const { return m_id; }
    void set_severity_level(int level) { m_severity_level = level; }
    int get_severity_level() const { return m_severity_level; }
    void set_report(MSG_REPORT* report) { m_report = report; }
    MSG_REPORT* get_report() const { return m_report; }

    // The filled text without the "/ID" suffix.
    const std::string& get_msg_text() const { return m_text; }
    // The ID name taken from the stored text's suffix.
    const std::string& get_id_name() const { return m_name; }
    const std::string& get_stored_text() const { return m_stored; }
    const std::vector<MSG_ARG>& get_args() const { return m_args; }

    static MSG_ARG to_arg(const std::string& s) { return s; }
    static MSG_ARG to_arg(const char* s) { return std::string(s ? s : ""); }
    static MSG_ARG to_arg(std::string_view s) { return std::string(s); }
    template <typename I, typename = std::enable_if_t<std::is_integral_v<std::decay_t<I>>>>
    static MSG_ARG to_arg(I i) { return static_cast<long long>(i); }

protected:
    MSG_BASE() = default;

    MSG_ID m_id = 0;
    int m_severity_level = 0;
    MSG_REPORT* m_report = nullptr;
    std::string m_stored;
    std::string m_text;
    std::string m_name;
    std::vector<MSG_ARG> m_args;
};

// Fills "%N!s!"/"%N!d!" placeholders; a placeholder with no argument stays
// as it is. Exposed for the catalogues' tests.
std::string msg_fill_placeholders(const std::string& text, const std::vector<MSG_ARG>& args);

class MSG_POST : public MSG_BASE {
public:
    ~MSG_POST() override;

    // Attaches a detail; this message owns it from now on.
    void add_msg(MSG_POST* detail);
    const std::vector<std::unique_ptr<MSG_POST>>& get_details() const { return m_details; }
    // Posts to the report (null = default report). A null message posts nothing.
    virtual void post();
    void set_type(int type) { m_type = type; }
    int get_type() const { return m_type; }
    virtual bool is_null() const { return false; }

    void set_hierarchy_path(std::string path) { m_hpath = std::move(path); }
    const std::string& get_hierarchy_path() const { return m_hpath; }
    void add_tag(int tag_type, std::string value) { m_tags.emplace_back(tag_type, std::move(value)); }
    const std::vector<std::pair<int, std::string>>& get_tags() const { return m_tags; }
    // Location with its source text; the two trailing texts are kept as given.
    void add_location(const std::string& text, const MSG_LOCATION_SCHEMA* location,
                      const std::string& text2 = {}, const std::string& text3 = {});
    const MSG_LOCATION_SCHEMA* get_location() const { return m_location.get(); }
    void set_disabled(bool disabled) { m_disabled = disabled; }
    bool is_disabled() const { return m_disabled; }

    MSG_RECORD to_record() const;
    MSG_POST* clone() const;

protected:
    explicit MSG_POST(int type) : m_type(type) {}

    int m_type;
    std::string m_hpath;
    std::vector<std::pair<int, std::string>> m_tags;
    std::unique_ptr<MSG_LOCATION_SCHEMA> m_location;
    bool m_disabled = false;
    std::vector<std::unique_ptr<MSG_POST>> m_details;
};

class MSG_E : public MSG_POST {
public:
    MSG_E() : MSG_POST(MSG_POST_TYPE_ERROR) {}
};
class MSG_W : public MSG_POST {
public:
    MSG_W() : MSG_POST(MSG_POST_TYPE_WARNING) {}
};
class MSG_I : public MSG_POST {
public:
    MSG_I() : MSG_POST(MSG_POST_TYPE_INFO) {}
};
// Stand for a suppressed warning or info: posting them reports nothing.
class MSG_W_NULL : public MSG_W {
public:
    void post() override {}
    bool is_null() const override { return true; }
};
class MSG_I_NULL : public MSG_I {
public:
    void post() override {}
    bool is_null() const override { return true; }
};

// The one way a library posts a message it built on the heap: attaches the
// place when one is given, posts the message to its report and deletes it.
// A null message, or a suppressed one (MSG_W_NULL, MSG_I_NULL), posts
// nothing. Answers whether anything was posted.
bool msg_post(MSG_POST* msg, const MSG_LOCATION_SCHEMA* where = nullptr);
// The same at a source file and line (line 0: the whole file).
bool msg_post_at(MSG_POST* msg, const std::string& file, int line);

// ---------------------------------------------------------------------------
// Reports
// ---------------------------------------------------------------------------

// Receives posted messages: keeps their records, counts them and (for the
// default report) prints them.
class MSG_REPORT {
public:
    explicit MSG_REPORT(bool echo = false) : m_echo(echo) {}
    virtual ~MSG_REPORT() = default;
    virtual void receive(const MSG_RECORD& record);
    // selector: MSG_POST_TYPE (0 errors, 1 infos, 2 warnings)
    int get_msg_count(int selector) const;
    std::vector<MSG_RECORD> records() const;
    // Records with this ID name (e.g. "WVESK_NO_SUCH_FILE").
    std::vector<MSG_RECORD> find(const std::string& name) const;
    void clear();
    void set_echo(bool echo) { m_echo = echo; }

    // The printed form of one record (and its details, indented).
    static std::string format(const MSG_RECORD& record, int indent = 0);

private:
    mutable std::mutex m_mutex;
    bool m_echo;
    std::vector<MSG_RECORD> m_records;
};

MSG_REPORT* msg_get_default_report();
// Where the default report prints; standard output unless set (tests).
void msg_set_output(std::function<void(const std::string&)> sink);

// ---------------------------------------------------------------------------
// Message database
// ---------------------------------------------------------------------------

// Every posted message (with its details, disabled ones left out) is also
// written to an SQLite database, table "messages" with the columns
// message_id (decimal text), text, file and line (NULL without a location),
// in the file the locator names. The locator answers "" while no
// compilation is open, and then nothing is written. The file is opened at
// the first message that needs it; its table is emptied the first time the
// process opens that file, so it holds the messages of this run. Rows are
// written through one prepared statement inside one open transaction.
// An SQLite failure never stops the run: the database is set aside with one
// line on standard error.
void msg_set_message_db_locator(std::function<std::string()> locator);
void msg_write_to_message_db(const MSG_RECORD& record);
// On in a helper process of a run (parallel synthesis), which posts into the
// database of the run that started it: its table is never emptied, so the
// run keeps the messages it posted before and while its helpers run.
void msg_message_db_adds_to_run(bool on);
// Nothing to do: every message is committed as it is written, so other
// connections see it at once. Kept for callers that read the file back.
void msg_flush_message_db();
// Closes the database; the next message opens it again.
void msg_close_message_db();

// ---------------------------------------------------------------------------
// ID registry and suppression
// ---------------------------------------------------------------------------

// Registers a library's IDs with their severities for its lifetime.
class MSG_ID_REGISTRAR {
public:
    MSG_ID_REGISTRAR(const MSG_ID* ids, const int* types, size_t count);
    ~MSG_ID_REGISTRAR();
    size_t count() const { return m_ids.size(); }

private:
    std::vector<MSG_ID> m_ids;
};

bool msg_is_registered(MSG_ID id);
// MSG_POST_TYPE of a registered ID, or -1.
int msg_registered_type(MSG_ID id);
size_t msg_registered_count();

class MSG_INDEX {
public:
    static MSG_INDEX& get_default_index();
    bool is_suppressed(MSG_ID id) const;
    void suppress(MSG_ID id, bool on = true);
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<MSG_ID> m_suppressed;
};

// ---------------------------------------------------------------------------
// Debug channel
// ---------------------------------------------------------------------------

// Whether the library is initialised; the debug gates answer false before.
bool msg_initialized();
void msg_set_initialized(bool on);

// Shows a debug line of tag at level when that tag and level are enabled.
// Returns whether it was shown.
bool msg_local_vdebug(const char* tag, MSG_D_LEVEL level, const char* format, va_list args);
bool msg_local_debug(const char* tag, MSG_D_LEVEL level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

class MSG_D {
public:
    // Every debug object made counts in instances_created().
    explicit MSG_D(MSG_REPORT* report = nullptr);
    // Whether debug output is on at all (the "debug_msg" switch or an
    // explicit level set for some tag).
    static bool debug_messages_enabled(MSG_REPORT* report = nullptr);
    bool is_enabled(const char* tag, MSG_D_LEVEL level) const;
    // Debug levels: a tag shows lines up to its level. "*" is every tag.
    static void set_level(const std::string& tag, MSG_D_LEVEL level);
    static void reset_levels();
    static void disable_color_table_insertion();
    static void enable_color_table_insertion();
    static long long instances_created();

private:
    MSG_REPORT* m_report;
};

// Captures debug lines instead of printing them (tests and dumps).
void msg_debug_capture(std::vector<std::string>* sink);

// ---------------------------------------------------------------------------
// Internal errors
// ---------------------------------------------------------------------------

struct MSG_INTERNAL_ERROR_EXCEPTION : std::runtime_error {
    MSG_INTERNAL_ERROR_EXCEPTION(std::string what, std::string cond, std::string tag, std::string file, int line)
        : std::runtime_error(std::move(what)), condition(std::move(cond)), tag(std::move(tag)),
          file(std::move(file)), line(line) {}
    std::string condition, tag, file;
    int line;
};

class MSG_INTERNAL_ERROR {
public:
    // Reports a broken invariant and does not return: prints the report and
    // ends the process with code 2, or throws MSG_INTERNAL_ERROR_EXCEPTION
    // when tests have asked for that.
    [[noreturn]] static void report(const char* condition, const char* tag, const char* file, int line);
    [[noreturn]] static void report(const std::string& condition, const char* tag, const char* file, int line) {
        report(condition.c_str(), tag, file, line);
    }
    static void set_throw_for_tests(bool on);
};
