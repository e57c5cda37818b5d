/*
 * Builds the report tree and renders it. Folders own their children through unique_ptr, while each
 * child points back to its parent, which is how paths are formed. The rdb_ helper functions look
 * up, create or replace children by name, and get_report lends the process-wide tree they usually
 * start from. Each writer walks folders recursively and turns the rows of a table into plain
 * texts; rdb_write_report_file picks the writer by format name, renders into memory and only then
 * writes the file. Pointers handed out by the tree stay valid until the object is removed,
 * replaced or the report is reset.
 */
#include "rdb/rdb.h"

#include <algorithm>
#include <sstream>

#include <cstdio>
#include <cstdlib>

#include "cfg/cfg.h"
#include "fio/fio_atomic.h"
#include "hdb/hdb.h"
#include "msg/msg.h"

// Climbs the parents until one is missing or unnamed, so the unnamed main folder adds no leading
// slash: a table "Summary" in its folder "Synthesis" has the path "Synthesis/Summary".
std::string RDB_OBJECT::get_path() const {
    if (!m_parent || m_parent->get_name().empty()) return m_name;
    return m_parent->get_path() + "/" + m_name;
}

// Names are compared exactly, and the first match in insertion order wins if add_object was given
// two objects of one name.
RDB_OBJECT* RDB_FOLDER_OBJECT::find_object(const std::string& name) const {
    for (auto& o : m_objects)
        if (o->get_name() == name) return o.get();
    return nullptr;
}

RDB_OBJECT* RDB_FOLDER_OBJECT::find_object_by_path(const std::string& path) const {
    const RDB_FOLDER_OBJECT* f = this;
    size_t start = 0;
    // Each turn resolves one part of the path. For "a/b", "a" must be a folder, then "b" is looked
    // up in it and returned whatever its kind, since no slash follows. A trailing slash, as in
    // "a/", leads to a search for an object with an empty name.
    while (true) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        RDB_OBJECT* o = f->find_object(part);
        if (!o || slash == std::string::npos) return o;
        if (o->get_kind() != KIND_FOLDER) return nullptr;
        f = static_cast<RDB_FOLDER_OBJECT*>(o);
        start = slash + 1;
    }
}

// Takes ownership and makes no check for a duplicate name; callers that need unique names go
// through rdb_check_and_add_object_to_folder. The returned pointer survives later additions,
// because the vector moves the unique_ptrs and not the objects.
RDB_OBJECT* RDB_FOLDER_OBJECT::add_object(std::unique_ptr<RDB_OBJECT> o) {
    o->set_parent(this);
    m_objects.push_back(std::move(o));
    return m_objects.back().get();
}

bool RDB_FOLDER_OBJECT::remove_object(const std::string& name) {
    auto it = std::find_if(m_objects.begin(), m_objects.end(), [&](auto& o) { return o->get_name() == name; });
    if (it == m_objects.end()) return false;
    // Erasing destroys the object, and with a folder everything below it, so earlier pointers into
    // it must not be used again.
    m_objects.erase(it);
    return true;
}

void RDB_TABLE_OBJECT::add_row(RDB_ROW row) {
    if (!is_writable()) MSG_INTERNAL_ERROR::report("is_writable()", "RDB", "platform/rdb/rdb", __LINE__);
    // The writers index the cells of a row by column number, so they depend on every row being as
    // wide as the header.
    if (row.size() != m_columns.size())
        MSG_INTERNAL_ERROR::report("Error: Column count of the inserted row is different from the table defined value.",
                                   "RDB", "platform/rdb/rdb", __LINE__);
    m_rows.push_back(std::move(row));
}

void RDB_TABLE_OBJECT::add_row(const std::vector<std::string>& cells) { add_row(rdb_create_row(cells)); }

RDB_FOLDER_OBJECT* rdb_get_folder_by_name(RDB_FOLDER_OBJECT* folder, const std::string& name, bool create) {
    if (!folder) return nullptr;
    RDB_OBJECT* o = folder->find_object(name);
    // A table that already has this name gives null even when create is set, so no folder is added
    // beside it under the same name.
    if (o) return o->get_kind() == RDB_OBJECT::KIND_FOLDER ? static_cast<RDB_FOLDER_OBJECT*>(o) : nullptr;
    if (!create) return nullptr;
    return static_cast<RDB_FOLDER_OBJECT*>(folder->add_object(std::make_unique<RDB_FOLDER_OBJECT>(name)));
}

RDB_OBJECT* rdb_check_and_add_object_to_folder(RDB_FOLDER_OBJECT* folder, std::unique_ptr<RDB_OBJECT> object,
                                               bool replace) {
    if (!folder || !object) return nullptr;
    if (folder->find_object(object->get_name())) {
        // Without replace, the object passed in is destroyed on return and the caller gets the
        // existing one, which may be of another kind.
        if (!replace) return folder->find_object(object->get_name());
        folder->remove_object(object->get_name());
    }
    // A replacement goes to the end of the folder, not to the place of the object it replaces.
    return folder->add_object(std::move(object));
}

RDB_TABLE_OBJECT* rdb_create_table(RDB_FOLDER_OBJECT* folder, const std::string& name,
                                   const std::vector<std::string>& columns) {
    auto t = std::make_unique<RDB_TABLE_OBJECT>(name, columns);
    // Without a folder the caller owns the table and must delete it; otherwise the folder owns it.
    if (!folder) return t.release();
    // The cast relies on replace being true: the object returned is then the new table and not an
    // older object of the same name.
    return static_cast<RDB_TABLE_OBJECT*>(rdb_check_and_add_object_to_folder(folder, std::move(t), true));
}

RDB_TABLE_OBJECT* rdb_create_rdb_tcl_table(RDB_FOLDER_OBJECT* folder, const std::string& name,
                                           const std::vector<std::string>& columns) {
    RDB_TABLE_OBJECT* t = rdb_create_table(folder, name, columns);
    t->set_tcl_table(true);
    return t;
}

RDB_TABLE_OBJECT* rdb_get_table_by_name(RDB_FOLDER_OBJECT* folder, const std::string& name) {
    RDB_OBJECT* o = folder ? folder->find_object(name) : nullptr;
    return o && o->get_kind() == RDB_OBJECT::KIND_TABLE ? static_cast<RDB_TABLE_OBJECT*>(o) : nullptr;
}

RDB_ROW rdb_create_row(const std::vector<std::string>& cells) {
    RDB_ROW row;
    for (auto& c : cells) row.push_back(std::make_unique<RDB_TABLE_STRING_ELEMENT>(c));
    return row;
}

// Reads arguments until the null marker, so a null first argument gives an empty row. The list
// must end with RDB_ROW_END, which is typed as a const char pointer; a plain 0 would be passed as
// an int, and a missing marker would make va_arg read past the arguments.
RDB_ROW rdb_create_row(const char* first, ...) {
    RDB_ROW row;
    va_list ap;
    va_start(ap, first);
    for (const char* s = first; s != RDB_ROW_END; s = va_arg(ap, const char*))
        row.push_back(std::make_unique<RDB_TABLE_STRING_ELEMENT>(s));
    va_end(ap);
    return row;
}

std::unique_ptr<RDB_TABLE_ELEMENT> rdb_create_table_element_from_iname(const HDB_INSTANCE_NAME* iname) {
    return std::make_unique<RDB_TABLE_STRING_ELEMENT>(iname ? iname->get_short_hpath(HDB_HPATH_FORMAT_SHORT) : "");
}

namespace {
// Returns a reference to the pointer so that get_report and reset can assign it. The report is
// held by a raw pointer, which no static destructor frees, so the exit handler can still read it.
RDB_REPORT*& report_slot() {
    static RDB_REPORT* r = nullptr;
    return r;
}
}  // namespace

static void write_report_at_exit() {
    const std::string path = cfg_get_string_value("rdb_report_file_at_exit");
    RDB_REPORT* r = report_slot();
    if (path.empty() || !r) return;
    // The length test comes first because size() - 4 would wrap round for a shorter path. The
    // match is case-sensitive: "run.xml" is written as XML, "run.XML" as text.
    bool xml = path.size() >= 4 && path.compare(path.size() - 4, 4, ".xml") == 0;
    std::string error;
    if (!rdb_write_report_file(*r->get_main_folder(), path, xml ? "xml" : "text", &error))
        std::fprintf(stderr, "%s\n", error.c_str());
}

RDB_REPORT* RDB_REPORT::get_report() {
    RDB_REPORT*& r = report_slot();
    if (!r) {
        r = new RDB_REPORT();
        // The static makes this run once per process, even when reset is followed by a new report.
        // The handler looks up the slot at exit, so it writes the report current at that time, or
        // nothing after a final reset. The setting must already be in place when the first report
        // is created, or no handler is registered.
        static const bool registered = !cfg_get_string_value("rdb_report_file_at_exit").empty() &&
                                       std::atexit(write_report_at_exit) == 0;
        (void)registered;
    }
    return r;
}

// Deletes the whole tree, so folder and table pointers taken from the report end here; the next
// get_report starts an empty one.
void RDB_REPORT::reset() {
    delete report_slot();
    report_slot() = nullptr;
}

// ---------------------------------------------------------------------------
// Writers
// ---------------------------------------------------------------------------

namespace {

// A null cell becomes an empty text instead of being skipped, which keeps the later cells under
// their own columns.
std::vector<std::string> row_texts(const RDB_ROW& row) {
    std::vector<std::string> v;
    for (auto& c : row) v.push_back(c ? c->get_text() : std::string());
    return v;
}

// A first pass finds the width of each column, the longest of its title and cells in bytes, and a
// second prints. With the title "Name" and a cell "clk_in" the width is 6, so the title gets two
// blanks of padding and the rule has 8 dashes, one extra for the blank on each side.
void write_text_table(const RDB_TABLE_OBJECT& t, std::ostream& out) {
    std::vector<size_t> w(t.get_number_of_columns(), 0);
    for (size_t i = 0; i < w.size(); ++i) w[i] = t.columns()[i].size();
    for (size_t r = 0; r < t.get_number_of_rows(); ++r) {
        auto cells = row_texts(t.get_row(r));
        for (size_t i = 0; i < w.size(); ++i) w[i] = std::max(w[i], cells[i].size());
    }
    auto rule = [&] {
        out << '+';
        for (size_t x : w) out << std::string(x + 2, '-') << '+';
        out << '\n';
    };
    auto line = [&](const std::vector<std::string>& cells) {
        out << ';';
        for (size_t i = 0; i < w.size(); ++i) out << ' ' << cells[i] << std::string(w[i] - cells[i].size(), ' ') << " ;";
        out << '\n';
    };
    out << "; " << t.get_path() << '\n';
    if (!t.get_header().empty()) out << t.get_header() << '\n';
    rule();
    line(t.columns());
    rule();
    for (size_t r = 0; r < t.get_number_of_rows(); ++r) line(row_texts(t.get_row(r)));
    rule();
    if (!t.get_footer().empty()) out << t.get_footer() << '\n';
    out << '\n';
}

// Quotes a cell only if it holds a comma, a quote or a line break, and doubles the quotes inside:
// a "b" becomes "a ""b""".
std::string csv_cell(const std::string& s) {
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string q = "\"";
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// The page's title: the object's name, or for the unnamed main folder the
// name of the first report in it ("Synthesis").
std::string html_title(const RDB_OBJECT& o) {
    if (!o.get_name().empty() || o.get_kind() != RDB_OBJECT::KIND_FOLDER) return o.get_name();
    // Searches depth first and skips children that yield an empty title; an unnamed folder in the
    // tree yields "Report" if nothing below it has a name.
    for (auto& c : static_cast<const RDB_FOLDER_OBJECT&>(o).objects())
        if (std::string title = html_title(*c); !title.empty()) return title;
    return "Report";
}

// Depth sets the heading level, capped at 6 because HTML has no deeper heading. The unnamed main
// folder at depth 0 prints no heading, so its children start at h2, while a table written on its
// own gets h1.
void write_html_object(const RDB_OBJECT& o, std::ostream& out, int depth) {
    if (o.get_kind() == RDB_OBJECT::KIND_FOLDER) {
        const auto& f = static_cast<const RDB_FOLDER_OBJECT&>(o);
        if (!f.get_name().empty())
            out << "<h" << std::min(depth + 1, 6) << ">" << rdb_html_escape(f.get_name()) << "</h" << std::min(depth + 1, 6) << ">\n";
        for (auto& c : f.objects()) write_html_object(*c, out, depth + 1);
        return;
    }
    const auto& t = static_cast<const RDB_TABLE_OBJECT&>(o);
    out << "<h" << std::min(depth + 1, 6) << ">" << rdb_html_escape(t.get_name()) << "</h" << std::min(depth + 1, 6) << ">\n";
    if (!t.get_header().empty()) out << "<p>" << rdb_html_escape(t.get_header()) << "</p>\n";
    out << "<table>\n<tr>";
    for (auto& c : t.columns()) out << "<th>" << rdb_html_escape(c) << "</th>";
    out << "</tr>\n";
    for (size_t r = 0; r < t.get_number_of_rows(); ++r) {
        out << "<tr>";
        for (auto& c : row_texts(t.get_row(r))) out << "<td>" << rdb_html_escape(c) << "</td>";
        out << "</tr>\n";
    }
    out << "</table>\n";
    if (!t.get_footer().empty()) out << "<p>" << rdb_html_escape(t.get_footer()) << "</p>\n";
}

// Indents by two blanks per depth. Column titles become a first row marked header="1", which sets
// them apart from data rows; the header and footer texts of a table are not part of this format.
void write_xml_object(const RDB_OBJECT& o, std::ostream& out, int depth) {
    std::string ind(depth * 2, ' ');
    if (o.get_kind() == RDB_OBJECT::KIND_FOLDER) {
        const auto& f = static_cast<const RDB_FOLDER_OBJECT&>(o);
        out << ind << "<folder name=\"" << rdb_html_escape(f.get_name()) << "\">\n";
        for (auto& c : f.objects()) write_xml_object(*c, out, depth + 1);
        out << ind << "</folder>\n";
        return;
    }
    const auto& t = static_cast<const RDB_TABLE_OBJECT&>(o);
    out << ind << "<table name=\"" << rdb_html_escape(t.get_name()) << "\">\n" << ind << "  <row header=\"1\">";
    for (auto& c : t.columns()) out << "<cell>" << rdb_html_escape(c) << "</cell>";
    out << "</row>\n";
    for (size_t r = 0; r < t.get_number_of_rows(); ++r) {
        out << ind << "  <row>";
        for (auto& c : row_texts(t.get_row(r))) out << "<cell>" << rdb_html_escape(c) << "</cell>";
        out << "</row>\n";
    }
    out << ind << "</table>\n";
}

}  // namespace

// Works one character at a time into a new string, so the ampersands it inserts are not escaped
// again: a<b&c becomes a&lt;b&amp;c. Both kinds of quote are replaced too, which lets the XML
// writer use the result inside attribute values.
std::string rdb_html_escape(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

void rdb_write_text(const RDB_OBJECT& obj, std::ostream& out) {
    // The mark on a folder hides everything below it, since the walk stops here. Only the text
    // writer looks at this mark; the other formats include such objects.
    if (!obj.is_ascii_writable()) {
        if (!obj.get_not_ascii_notice().empty())
            out << "; " << obj.get_path() << '\n' << obj.get_not_ascii_notice() << "\n\n";
        return;
    }
    if (obj.get_kind() == RDB_OBJECT::KIND_TABLE) {
        write_text_table(static_cast<const RDB_TABLE_OBJECT&>(obj), out);
        return;
    }
    for (auto& c : static_cast<const RDB_FOLDER_OBJECT&>(obj).objects()) rdb_write_text(*c, out);
}

void rdb_write_csv(const RDB_TABLE_OBJECT& t, std::ostream& out) {
    // Ends lines with CR LF, as RFC 4180 has it, whatever the platform.
    auto line = [&](const std::vector<std::string>& cells) {
        for (size_t i = 0; i < cells.size(); ++i) out << (i ? "," : "") << csv_cell(cells[i]);
        out << "\r\n";
    };
    line(t.columns());
    for (size_t r = 0; r < t.get_number_of_rows(); ++r) line(row_texts(t.get_row(r)));
}

void rdb_write_csv_report(const RDB_OBJECT& obj, std::ostream& out) {
    if (obj.get_kind() == RDB_OBJECT::KIND_FOLDER) {
        for (auto& c : static_cast<const RDB_FOLDER_OBJECT&>(obj).objects()) rdb_write_csv_report(*c, out);
        return;
    }
    // The path is quoted like a cell, because a name may contain a comma.
    out << csv_cell(obj.get_path()) << "\r\n";
    rdb_write_csv(static_cast<const RDB_TABLE_OBJECT&>(obj), out);
    out << "\r\n";
}

void rdb_write_html(const RDB_OBJECT& obj, std::ostream& out) {
    out << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << rdb_html_escape(html_title(obj))
        << "</title></head><body>\n";
    write_html_object(obj, out, 0);
    out << "</body></html>\n";
}

void rdb_write_xml(const RDB_OBJECT& obj, std::ostream& out) {
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<report>\n";
    // Starts at depth 1 because the report element is the outermost level.
    write_xml_object(obj, out, 1);
    out << "</report>\n";
}

bool rdb_write_report_file(const RDB_OBJECT& obj, const std::string& path, const std::string& format,
                           std::string* error) {
    std::ostringstream s;
    if (format == "text") rdb_write_text(obj, s);
    else if (format == "html") rdb_write_html(obj, s);
    else if (format == "xml") rdb_write_xml(obj, s);
    else if (format == "csv" && obj.get_kind() == RDB_OBJECT::KIND_TABLE)
        rdb_write_csv(static_cast<const RDB_TABLE_OBJECT&>(obj), s);
    else if (format == "csv")
        rdb_write_csv_report(obj, s);
    else {
        // An unknown format returns before the file is touched, so an existing report at that path
        // remains.
        if (error) *error = "Cannot write report \"" + path + "\": unknown format \"" + format + "\"";
        return false;
    }
    return fio_write_file_atomically(path, s.str(), error);
}

bool rdb_write_xml_report(const RDB_OBJECT* obj, const std::string& path, bool) {
    // A null object gives false, and the reason for a failed write is dropped because no error
    // string is passed.
    return obj && rdb_write_report_file(*obj, path, "xml", nullptr);
}
