/*
 * Moves assignments from one I/O pin to another pin reached through the nets around it. The entry
 * point, vesk_propagate_io_assignments, traces from a terminal or node across net-like nodes, then
 * has one of the pins found receive the options. The direction reported by the trace steers that
 * choice, because it is compared with the pins' subtypes. On this path only variables accepted by
 * vesk_is_a_io_asgn move, and a warning names the other candidates if there were several.
 */
#include "asgn/vesk_io_asgn_propagation.h"

#include <algorithm>
#include <unordered_set>

#include "acf/acf.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn_support.h"
#include "sgate/sgate.h"
#include "stage/vesk_msg.h"
#include "stage/vesk_utils.h"

// Accepts a variable only if it is named here. The wider ranges are just a first cut: 957 passes
// by its range, while 209 lies within 208 to 221 but is not among the values listed there and
// fails.
bool vesk_is_a_io_asgn(int v) {
    if ((v >= 963 && v <= 964) || (v >= 956 && v <= 958)) return true;
    switch (v) {
    case 326: case 413: case 551: case 932:
    case 1215: case 1216: case 1217: case 1279:
        return true;
    default: break;
    }
    if (v >= 208 && v <= 221) return v == 208 || v == 216 || v == 217 || v == 218 || v == 221;
    if (v >= 1100 && v <= 1113)
        return v == 1100 || v == 1107 || v == 1108 || v == 1110 || v == 1112 || v == 1113;
    if (v >= 1955 && v <= 1968) return v == 1955 || v == 1956 || v == 1967 || v == 1968;
    return false;
}

// Decides which nodes a trace may cross. A null node is not a net.
bool vesk_is_net_type(const CDB_SGATE_NODE* node) {
    if (!node) return false;
    switch (node->get_sgate_type()) {
    case CDB_SGATE_COMB_ENUM: {
        int sub = node->get_sub_type();
        if (sub != CDB_COMB_AND && sub != CDB_COMB_OR && sub != CDB_COMB_NAME_KEEPER) return false;
        // With one input an AND or OR merely passes it on; a second input would make it real
        // logic, and an inversion on either side would change the signal. A node with no input is
        // accepted.
        if (node->num_iterms() > 1 || node->num_oterms() != 1) return false;
        if (node->num_iterms() == 1 && node->get_iterm(0)->is_inverted()) return false;
        return !node->get_oterm(0)->is_inverted();
    }
    case CDB_SGATE_TRI_BUS_ENUM: return true;
    case CDB_SGATE_BUFFER_ENUM: {
        int sub = node->get_sub_type();
        return sub == CDB_BUFFER_DIRECT || sub == CDB_BUFFER_SOFT;
    }
    default: return false;
    }
}

// Searches breadth first, so nearer pins come first in pin_list, which must be empty on entry. If
// several starting points are given, start_iterm takes precedence over start_oterm, and that over
// start_node.
void vesk_find_propagation_pins(CDB_SGATE_NODE* start_node, CDB_SGATE_ITERM* start_iterm,
                                CDB_SGATE_OTERM* start_oterm, std::vector<CDB_SGATE_NODE*>* pin_list,
                                int* direction) {
    VESK_ASSERT(pin_list->empty());
    VESK_ASSERT(start_iterm || start_oterm || start_node);
    VESK_ASSERT(!start_node || vesk_is_net_type(start_node));

    std::unordered_set<const CDB_SGATE_NODE*> visited;
    std::vector<CDB_SGATE_NODE*> work;
    // Nets are queued for expansion, I/O pins are collected but not crossed, and other nodes end
    // the path. The visited set stops loops and lists a pin reached by two routes once.
    auto apply = [&](CDB_SGATE_NODE* n) {
        if (!n || visited.count(n)) return;
        if (vesk_is_net_type(n)) {
            visited.insert(n);
            work.push_back(n);
        } else if (n->get_sgate_type() == CDB_SGATE_IO_ENUM) {
            visited.insert(n);
            pin_list->push_back(n);
        }
    };

    int dir;
    // An input terminal is followed only towards drivers and an output terminal only towards
    // loads; a bare node is followed both ways, here and at each net after it.
    if (start_iterm) {
        dir = VESK_IO_TRACE_DRIVERS;
        if (start_iterm->get_source()) apply(start_iterm->get_source()->get_owner());
    } else if (start_oterm) {
        dir = VESK_IO_TRACE_LOADS;
        for (CDB_SGATE_ITERM* t : start_oterm->fanouts()) apply(t->get_owner());
    } else {
        dir = VESK_IO_TRACE_BOTH;
        visited.insert(start_node);
        work.push_back(start_node);
    }

    // The list grows during the scan, so it is walked by index: push_back may reallocate and would
    // invalidate iterators.
    for (size_t i = 0; i < work.size(); ++i) {
        CDB_SGATE_NODE* n = work[i];
        if (dir != VESK_IO_TRACE_LOADS)
            for (CDB_SGATE_ITERM* t : n->iterms())
                if (t->get_source()) apply(t->get_source()->get_owner());
        if (dir != VESK_IO_TRACE_DRIVERS)
            for (CDB_SGATE_OTERM* o : n->oterms())
                for (CDB_SGATE_ITERM* t : o->fanouts()) apply(t->get_owner());
    }
    if (direction) *direction = dir;
}

// Returns the number of options moved. The giver must have an instance name, and one without
// options returns 0 before any trace is run.
unsigned vesk_propagate_io_assignments(CDB_SGATE_NODE* giver, CDB_SGATE_NODE* start_node,
                                       CDB_SGATE_ITERM* start_iterm, CDB_SGATE_OTERM* start_oterm) {
    HDB_INSTANCE_NAME* giver_name = giver ? giver->get_instance_name() : nullptr;
    VESK_ASSERT(giver_name);
    if (hdb_options_of(giver_name).empty() && hdb_source_options_of(giver_name).empty()) return 0;
    std::vector<CDB_SGATE_NODE*> pins;
    int direction = VESK_IO_TRACE_BOTH;
    vesk_find_propagation_pins(start_node, start_iterm, start_oterm, &pins, &direction);
    return vesk_move_io_options_to_best_pin(giver, pins, direction);
}

unsigned vesk_move_io_options_to_best_pin(CDB_SGATE_NODE* giver, const std::vector<CDB_SGATE_NODE*>& pins,
                                          int direction) {
    if (pins.empty()) return 0;
    // The nearest pin is the fallback; the first I/O pin whose subtype equals the direction
    // replaces it.
    CDB_SGATE_NODE* receiver = pins.front();
    for (CDB_SGATE_NODE* p : pins)
        if (p->get_sgate_type() == CDB_SGATE_IO_ENUM && p->get_sub_type() == direction) {
            receiver = p;
            break;
        }
    if (!giver || giver->get_sgate_type() != CDB_SGATE_IO_ENUM || receiver->get_sgate_type() != CDB_SGATE_IO_ENUM)
        return 0;
    HDB_INSTANCE_NAME* from = giver->get_instance_name();
    HDB_INSTANCE_NAME* to = receiver->get_instance_name();
    unsigned moved = vesk_move_io_options(from, to, false, true);
    // With nothing moved there was no choice worth reporting, so the warning needs both a move and
    // a second candidate.
    if (moved > 0 && pins.size() >= 2) {
        std::vector<std::string> others;
        for (CDB_SGATE_NODE* p : pins)
            if (p != receiver) others.push_back(p->get_instance_name() ? p->get_instance_name()->get_short_hpath()
                                                                        : p->get_string_hpath());
        vesk_warn_multi_propagation_candidates(from ? from->get_short_hpath() : giver->get_string_hpath(),
                                               to ? to->get_short_hpath() : receiver->get_string_hpath(), others);
    }
    return moved;
}

// Moves the options of one name to another, or copies them when duplicate is set, and returns how
// many were handled. A null name or identical names give 0.
unsigned vesk_move_io_options(HDB_INSTANCE_NAME* from, HDB_INSTANCE_NAME* to, bool duplicate, bool io_only) {
    if (!from || !to || from == to) return 0;
    std::vector<HDB_OPTION*> collected = hdb_options_of(from);
    // An option with the name at both ends is already in the first list; skipping it here keeps it
    // from being handled twice.
    for (HDB_OPTION* o : hdb_source_options_of(from))
        if (o->cast_target_to_iname() != from) collected.push_back(o);
    // Starts from everything collected and loses one for each option that io_only filters out: 5
    // options with 2 filtered return 3.
    unsigned count = static_cast<unsigned>(collected.size());

    // Variable changes wait until every option is moved: replacing an
    // assignment replaces all of its options, some of which may still be
    // waiting in the list.
    std::vector<HDB_ASSIGNMENT*> relabel;
    for (HDB_OPTION* o : collected) {
        HDB_ASSIGNMENT* a = o->get_assignment();
        int var = a->get_type();
        if (io_only) {
            if (!vesk_is_a_io_asgn(var)) {
                --count;
                continue;
            }
            to->set_flag(HDB_INSTANCE_NAME_FLAG_USER_ENTERED);
        }
        bool as_target = o->cast_target_to_iname() == from;
        if (duplicate) {
            hdb_duplicate_option(to, o, as_target);
        } else {
            // Read before the target is adopted, since the test against the old name has to see
            // the option as it was.
            bool source_too = as_target && o->cast_source_to_iname() == from;
            if (as_target) o = hdb_adopt_option(to, o);
            else o = hdb_adopt_source_option(to, o);
            // An option running from "from" to itself moves whole, once.
            if (source_too) hdb_adopt_source_option(to, o);
            // A moved pin location is stored under the location variable itself.
            if (var == ACF_VARIABLE_TYPE_LOCATION_MOVED && std::find(relabel.begin(), relabel.end(), a) == relabel.end())
                relabel.push_back(a);
        }
        a->set_flag(HDB_ASSIGNMENT::FLAG_12);
    }
    // In duplicate mode the list stays empty, so no variable changes there.
    for (HDB_ASSIGNMENT* a : relabel) hdb_change_assignment_variable(a, ACF_VARIABLE_TYPE_LOCATION);
    return count;
}

// Posts one message for the giver and receiver with a sub-message for each other pin, attached
// before posting so that they go out together. The list must not be empty.
void vesk_warn_multi_propagation_candidates(const std::string& giver, const std::string& receiver,
                                            const std::vector<std::string>& others) {
    VESK_ASSERT(!others.empty());
    MSG_W* top = VESK_MSG::WVESK_MULTIPLE_PROPAGATE_CANDIDATE_TOP(giver, receiver);
    if (!top) return;
    for (const std::string& other : others) top->add_msg(VESK_MSG::WVESK_MULTIPLE_PROPAGATE_CANDIDATE_SUB(other));
    vesk_post(top);
}
