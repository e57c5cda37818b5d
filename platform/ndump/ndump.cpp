/*
 * Turns the design data model into indented text listings and writes them to files for debugging.
 * The text functions build a whole string, the database listing by joining the listings of its
 * modules, and the dump functions pass that string to one shared writer, which reports a failure
 * on standard error and returns normally.
 */
#include "ndump/ndump.h"

#include <cstdio>

#include "ddm/ddm.h"
#include "fio/fio_atomic.h"

namespace {

const char* direction(const DDM_PORT& port) {
    switch (port.get_dir()) {
    case DDM_PORT::INPUT: return "input";
    case DDM_PORT::OUTPUT: return "output";
    case DDM_PORT::BIDIR: return "inout";
    default: return "port";
    }
}

void write_dump(const std::string& file, const std::string& text) {
    std::string error;
    if (!fio_write_file_atomically(file, text, &error))
        std::fprintf(stderr, "Design-model dump not written: %s\n", error.c_str());
}

}  // namespace

std::string ndump_ddm_module_text(const DDM_MODULE& module) {
    std::string text = "module " + module.get_name() + "\n";
    for (const DDM_PORT* port : module.iter_ports())
        if (port != nullptr) text += std::string("  ") + direction(*port) + " " + port->get_name() + "\n";
    for (const DDM_NET* net : module.iter_nets()) text += "  net " + net->get_name() + "\n";
    for (const DDM_INSTANCE* inst : module.iter_instances()) {
        // An instance without a module still gets its line, ending in "of ?", so the listing shows
        // it as unresolved.
        const DDM_MODULE* of = inst->get_module();
        text += "  instance " + inst->get_name() + " of " + (of ? of->get_name() : std::string("?")) + "\n";
    }
    return text + "endmodule\n";
}

std::string ndump_ddm_db_text(const DDM_DB& db) {
    std::string text = "database " + db.get_name() + "\n";
    for (const DDM_MODULE* module : db.iter_modules()) text += ndump_ddm_module_text(*module);
    return text;
}

void dump_ddm_netlist(const DDM_MODULE* module, const std::string& file, bool) {
    // A null module writes nothing, so a file from an earlier dump stays as it was.
    if (module != nullptr) write_dump(file, ndump_ddm_module_text(*module));
}

void dump_ddm_db(const DDM_DB* db, const std::string& file, bool) {
    if (db != nullptr) write_dump(file, ndump_ddm_db_text(*db));
}
