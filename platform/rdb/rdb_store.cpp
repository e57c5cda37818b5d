/*
 * Turns a tree of report folders and tables into JSON text and builds such a tree again from that
 * text. object_json walks the tree for writing and read_objects walks the parsed arrays for
 * reading, so a key added to one needs its counterpart in the other. Folders and tables carry no
 * type mark: the presence of "objects" tells them apart. The path of the stored text comes from a
 * function held for the whole process; opening the file is left to the caller.
 */
#include "rdb/rdb_store.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <vector>

using json = nlohmann::json;

namespace {

constexpr int STORED_REPORT_VERSION = 1;

json object_json(const RDB_OBJECT& object) {
    json j;
    j["name"] = object.get_name();
    if (!object.get_header().empty()) j["header"] = object.get_header();
    if (!object.get_footer().empty()) j["footer"] = object.get_footer();
    // The key follows the flag and not the text, so an object with an empty notice is still marked
    // when read back.
    if (!object.is_ascii_writable()) j["text_notice"] = object.get_not_ascii_notice();
    if (object.get_kind() == RDB_OBJECT::KIND_FOLDER) {
        json children = json::array();
        for (const auto& child : static_cast<const RDB_FOLDER_OBJECT&>(object).objects())
            children.push_back(object_json(*child));
        j["objects"] = std::move(children);
        return j;
    }
    const auto& table = static_cast<const RDB_TABLE_OBJECT&>(object);
    j["columns"] = table.columns();
    json rows = json::array();
    for (size_t r = 0; r < table.get_number_of_rows(); ++r) {
        json row = json::array();
        // A null cell is stored as "", so {"a", null} becomes ["a", ""] and the row keeps its
        // width.
        for (const auto& cell : table.get_row(r)) row.push_back(cell ? cell->get_text() : std::string());
        rows.push_back(std::move(row));
    }
    j["rows"] = std::move(rows);
    return j;
}

void read_common(const json& j, RDB_OBJECT& object) {
    if (j.contains("header")) object.set_header(j.at("header").get<std::string>());
    if (j.contains("footer")) object.set_footer(j.at("footer").get<std::string>());
    if (j.contains("text_notice")) object.set_not_ascii_writable(j.at("text_notice").get<std::string>());
}

void read_objects(const json& objects, RDB_FOLDER_OBJECT& folder) {
    for (const json& j : objects) {
        const std::string name = j.at("name").get<std::string>();
        if (j.contains("objects")) {
            auto child = std::make_unique<RDB_FOLDER_OBJECT>(name);
            read_common(j, *child);
            read_objects(j.at("objects"), *child);
            folder.add_object(std::move(child));
            continue;
        }
        auto table = std::make_unique<RDB_TABLE_OBJECT>(name, j.at("columns").get<std::vector<std::string>>());
        read_common(j, *table);
        for (const json& row : j.at("rows")) {
            auto cells = row.get<std::vector<std::string>>();
            // Two cells under three columns throw here, before add_row, and rdb_read_stored_report
            // answers false.
            if (cells.size() != table->get_number_of_columns()) throw std::runtime_error("a row of another width");
            table->add_row(cells);
        }
        folder.add_object(std::move(table));
    }
}

// Built on first use, so a setter that runs during static initialisation finds it ready.
std::function<std::string()>& locator() {
    static std::function<std::string()> l;
    return l;
}

}  // namespace

void rdb_write_stored_report(const RDB_FOLDER_OBJECT& folder, std::ostream& out) {
    json j;
    j["version"] = STORED_REPORT_VERSION;
    j["report"] = object_json(folder);
    out << j.dump(1) << '\n';
}

bool rdb_read_stored_report(const std::string& text, RDB_FOLDER_OBJECT& into, std::string* error) {
    try {
        const json j = json::parse(text);
        if (j.at("version").get<int>() != STORED_REPORT_VERSION) throw std::runtime_error("an unknown version");
        // Read once aside, so that a damaged file leaves into untouched.
        RDB_FOLDER_OBJECT scratch("");
        // Only the children of the root are read: into keeps its own name, header and footer. An
        // exception here skips the second pass.
        read_objects(j.at("report").at("objects"), scratch);
        read_objects(j.at("report").at("objects"), into);
        return true;
    } catch (const std::exception& e) {
        if (error) *error = std::string("not a stored report: ") + e.what();
        return false;
    }
}

void rdb_set_stored_report_locator(std::function<std::string()> l) { locator() = std::move(l); }

std::string rdb_get_stored_report_path() { return locator() ? locator()() : std::string(); }
