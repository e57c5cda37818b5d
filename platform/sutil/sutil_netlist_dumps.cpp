/*
 * Turns a gate netlist into text for debugging: a plain listing built here line by line from each
 * node's inputs, and a Verilog file that is left wholly to the vdump writer.
 */
#include "sutil/sutil_netlist_dumps.h"

#include "sgate/sgate.h"
#include "vdump/vdump.h"

namespace {

std::string input_text(const CDB_SGATE_ITERM& term) {
    std::string text = term.is_inverted() ? "!" : "";
    if (term.is_vcc()) return text + "VCC";
    if (term.is_gnd()) return text + "GND";
    const CDB_SGATE_OTERM* source = term.get_source();
    const CDB_SGATE_NODE* node = source ? source->get_owner() : nullptr;
    if (node == nullptr) return text + "open";
    // A source is shown by its place among its owner's outputs, so the second output of a node
    // ends in ".1".
    size_t index = 0;
    while (index < node->num_oterms() && node->get_oterm(index) != source) ++index;
    return text + node->get_debug_name() + "." + std::to_string(index);
}

}  // namespace

void sutil_print_nodes(const CDB_SGATE_NETLIST* netlist, const char* title, FILE* file, bool) {
    if (file == nullptr) return;
    // The title is written before the netlist is checked, so a null netlist still leaves its title
    // line.
    std::fprintf(file, "%s\n", title != nullptr ? title : "");
    if (netlist == nullptr) return;
    for (const CDB_SGATE_NODE* node : netlist->nodes()) {
        if (node == nullptr) continue;
        std::string line = node->get_debug_name() + " <-";
        for (size_t i = 0; i < node->num_iterms(); ++i)
            if (const CDB_SGATE_ITERM* term = node->get_iterm(i)) line += " " + input_text(*term);
        std::fprintf(file, "%s\n", line.c_str());
    }
}

bool sutil_dump_debussy_netlist(const std::string& file, const CDB_SGATE_HIERARCHY& hierarchy,
                                const std::string& partition, std::string* error) {
    return vdump_write_sgate_verilog_file(hierarchy, partition, file, error);
}
