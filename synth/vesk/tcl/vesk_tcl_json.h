// JSON documents written by the package's commands: one writer for the
// tab-indented form of report_rtl_stats and dump_rtl_design, and the
// document of a hierarchy namespace (dump_rtl_design -names).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

class HDB_NAMESPACE;

// The document form: "{}" and "[]" when empty; otherwise the opening bracket,
// one line per member or element indented by one tab per level ("name" : value
// for members), "," after each but the last, and the closing bracket at the
// parent's indentation, with no line break after it. Numbers are written with
// up to 20 significant digits; strings as JSON strings (bytes that are not
// UTF-8 replaced).
std::string vesk_json_write(const nlohmann::ordered_json& value);

// Fills the empty document with the namespace (nothing for a null one):
// "names", "components" and "root_section". Sections and assignments are
// keyed by their position in the namespace (lower-case hexadecimal), so two
// dumps of equal namespaces are equal texts.
void vesk_json_dump_hdb(const HDB_NAMESPACE* ns, nlohmann::ordered_json& document);
