/*
 * Makes names from a base name and gives them to nodes and output terminals. The overload that
 * takes a node passes that node's name on as the base, and the dynamic-atom function does the same
 * for its terminals, so a node must be named before its terminals.
 */
#include "sutil/sutil_names.h"

#include "hdb/hdb.h"
#include "sgate/sgate.h"
#include "wys/wys.h"

bool sutil_create_synthesized_name(CDB_SGATE_NODE* node, HDB_INSTANCE_NAME* base, std::string& suffix) {
    if (!node || !base) return false;
    HDB_INSTANCE_NAME* n = base->create_synthesized_name(suffix, false, false);
    if (!n) return false;
    node->set_instance_name(n);
    return true;
}

bool sutil_create_synthesized_name(CDB_SGATE_OTERM* term, HDB_INSTANCE_NAME* base, std::string& suffix) {
    if (!term || !base) return false;
    HDB_INSTANCE_NAME* n = base->create_synthesized_name(suffix, false, false);
    if (!n) return false;
    term->set_instance_name(n);
    return true;
}

bool sutil_create_synthesized_name(CDB_SGATE_OTERM* term, CDB_SGATE_NODE* node, std::string& suffix) {
    // A node without a name passes a null base on, so the result is false and the terminal is
    // unchanged.
    return node && sutil_create_synthesized_name(term, node->get_instance_name(), suffix);
}

bool sutil_auto_generate_dynamic_atom_oterm_names(CDB_SGATE_NODE* node) {
    if (!node) return false;
    HDB_INSTANCE_NAME* name = node->get_instance_name();
    bool ok = true;
    CDB_SGATE_OTERM* preferred = node->get_preferred_oterm();
    for (CDB_SGATE_OTERM* t : node->oterms()) {
        // Terminals that have a name keep it, so calling this again does not rename them.
        if (t->get_instance_name()) continue;
        if (!name) {
            ok = false;
            continue;
        }
        if (t == preferred) {
            t->set_instance_name(name);
            continue;
        }
        std::string suffix = WYS_INFO::get_port_type_debug_string(t->get_port_type());
        // The call stands left of && so that it still runs after an earlier terminal failed; one
        // failure makes the final result false.
        ok = sutil_create_synthesized_name(t, name, suffix) && ok;
    }
    return ok;
}
