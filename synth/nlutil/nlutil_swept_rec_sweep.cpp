// The records side of the sweep object: group claims, the cause operations
// with their reasons, one record per hierarchical occurrence, related records
// of design objects, the hand-over of batches to the database, hierarchy
// sizes, the end-of-sweep check and finalisation.
#include <algorithm>
#include <unordered_set>

#include "cfg/cfg.h"
#include "gtn/gtn.h"
#include "msg/msg.h"
#include "nlutil_sweep_internal.h"
#include "synth_nlutil_helper_sys.h"

uint32_t& nlutil_next_record_id_ref();
uint32_t nlutil_peek_next_group_id();

namespace {

int32_t g_claimed_group_id = -1;

// Records a batch holds without growing: the threshold's worth.
size_t batch_room(long long threshold) { return static_cast<size_t>(std::clamp<long long>(threshold + 1, 1, 1 << 20)); }

constexpr int8_t OBJ_INSTANCE = static_cast<int8_t>(DCL_OBJECT_TYPE::INSTANCE);
constexpr int8_t OBJ_INST_PORT = static_cast<int8_t>(DCL_OBJECT_TYPE::INST_PORT);
constexpr int8_t OBJ_MOD_PORT = static_cast<int8_t>(DCL_OBJECT_TYPE::MOD_PORT);
constexpr int8_t OBJ_NET = static_cast<int8_t>(DCL_OBJECT_TYPE::NET);

std::string port_text(const DDM_INST_PORT* ip) { return nlutil_get_inst_port_string(ip, false); }

// "stuck at 1" or "stuck at 0", and " (unconnected)" for a port that only
// has its default value.
std::string stuck_reason(bool value, bool has_default) {
    return std::string(value ? "stuck at 1" : "stuck at 0") + (has_default ? " (unconnected)" : "");
}

}  // namespace

NLUTIL_NAME_MANAGER* NLUTIL_SWEEP::name_manager() { return m_rs ? &m_rs->names : nullptr; }

// ---------------------------------------------------------------------------
// Claims

int NLUTIL_SWEEP::claim_group_id() {
    SWEEP_CHECK(g_claimed_group_id == -1);
    if (!m_record) return -1;
    g_claimed_group_id = static_cast<int32_t>(nlutil_peek_next_group_id() + 1);
    return g_claimed_group_id;
}

void NLUTIL_SWEEP::release_group_id(bool used) {
    if (!m_record) return;
    const int64_t next = nlutil_peek_next_group_id();
    const int64_t expected = used ? next : next + 1;
    if (g_claimed_group_id != expected)
        MSG_INTERNAL_ERROR::report("(!used && (m_claimed_group_id == m_next_group_id + 1)) || (used && "
                                   "(m_claimed_group_id == m_next_group_id))",
                                   "NLUTIL", NLUTIL_SWEEP_SRC, __LINE__);
    g_claimed_group_id = -1;
}

// ---------------------------------------------------------------------------
// Cause operations

int NLUTIL_SWEEP::record_driverless_net(DDM_NET* net, bool value, bool user) {
    if (!m_record) return -1;
    NLUTIL_SWEPT_RECORD r(OBJ_NET, NLUTIL_SWEEP_TYPE_STUCK_AT_CONSTANT, "NET");
    r.set_reason(nlutil_safe_sprintf("undriven net set to %sdefault value %s", user ? "user-specified " : "",
                                     value ? "1" : "0"));
    add_swept_records(net, r, {}, {});
    return static_cast<int>(r.m_group_id);
}

int NLUTIL_SWEEP::record_instance_stuck_at(DDM_INSTANCE* inst, const boost::multiprecision::cpp_int& value,
                                           DDM_INST_PORT* cause, DDM_INST_PORT* cause2, const NLUTIL_IDS& related,
                                           const std::string& detail) {
    if (!m_record) return -1;
    NLUTIL_SWEPT_RECORD r(OBJ_INSTANCE, NLUTIL_SWEEP_TYPE_STUCK_AT_CONSTANT, inst);
    std::string reason = "stuck at " + value.str();
    if (cause && cause2) reason += " due to stuck ports " + port_text(cause) + " and " + port_text(cause2);
    else if (cause) reason += " due to stuck port " + port_text(cause);
    else if (!detail.empty()) reason += " due to " + detail;
    r.set_reason(reason);
    NLUTIL_IDS rel = related;
    get_sweep_records(rel, inst);
    add_swept_records(inst, r, nullptr, rel, {});
    return static_cast<int>(r.m_group_id);
}

int NLUTIL_SWEEP::record_inst_port_stuck_at(DDM_INST_PORT* oport, bool value, DDM_INST_PORT* cause,
                                            DDM_INST_PORT* cause2, const NLUTIL_IDS& related,
                                            const std::string& detail) {
    if (!m_record) return -1;
    DDM_INSTANCE* inst = oport->get_inst();
    NLUTIL_SWEPT_RECORD r(OBJ_INST_PORT, NLUTIL_SWEEP_TYPE_STUCK_AT_CONSTANT, inst);
    const int v = value ? 1 : 0;
    if (cause && cause2)
        r.set_reason(nlutil_safe_sprintf("stuck at %d due to stuck ports %s and %s %s", v, port_text(cause),
                                         port_text(cause2), detail));
    else if (cause)
        r.set_reason(nlutil_safe_sprintf("stuck at %d due to stuck port %s %s", v, port_text(cause), detail));
    else
        r.set_reason(nlutil_safe_sprintf("stuck at %d %s", v, detail));
    add_swept_records(inst, r, oport, related, {});
    return static_cast<int>(r.m_group_id);
}

int NLUTIL_SWEEP::record_inst_port_disconnected(DDM_INST_PORT* ip, const NLUTIL_IDS& related,
                                                const std::string& detail) {
    if (!m_record) return -1;
    DDM_INSTANCE* inst = ip->get_inst();
    NLUTIL_SWEPT_RECORD r(OBJ_INST_PORT, NLUTIL_SWEEP_TYPE_DISCONNECTED, inst);
    r.set_reason(detail.empty() ? std::string("disconnected") : "disconnected: " + detail);
    add_swept_records(inst, r, ip, related, {});
    return static_cast<int>(r.m_group_id);
}

int NLUTIL_SWEEP::record_port_stuck_in_instance(DDM_PORT* port, bool value, const NLUTIL_IDS& related,
                                                NLUTIL_IDS names) {
    if (!m_record) return -1;
    NLUTIL_SWEPT_RECORD r(OBJ_MOD_PORT, NLUTIL_SWEEP_TYPE_STUCK_AT_CONSTANT, "INPUT_PORT");
    r.set_reason(nlutil_safe_sprintf("stuck at %d in instance of module", value ? 1 : 0));
    add_swept_records(port, r, related, names, false);
    return static_cast<int>(r.m_group_id);
}

int NLUTIL_SWEEP::record_instance_modified(DDM_INSTANCE* inst, const std::string& detail, const NLUTIL_IDS& related) {
    if (!m_record) return -1;
    NLUTIL_SWEPT_RECORD r(OBJ_INSTANCE, NLUTIL_SWEEP_TYPE_MODIFIED, inst);
    r.set_reason(detail.empty() ? std::string("modified") : "modified: " + detail);
    add_swept_records(inst, r, nullptr, related, {});
    store_sweep_records(inst, NLUTIL_IDS{static_cast<int>(r.m_group_id)});
    return static_cast<int>(r.m_group_id);
}

int NLUTIL_SWEEP::record_instance_lost_fanout(DDM_INSTANCE* inst, const NLUTIL_IDS& related) {
    if (!m_record) return -1;
    NLUTIL_SWEPT_RECORD r(OBJ_INSTANCE, NLUTIL_SWEEP_TYPE_LOST_FANOUT, inst);
    // The most frequent record: its reason's id is kept.
    if (m_rs->lost_fanout_reason == 0) m_rs->lost_fanout_reason = m_rs->tables.get_reason_id("lost fanout");
    r.m_reason_id = m_rs->lost_fanout_reason;
    add_swept_records(inst, r, nullptr, related, {});
    return static_cast<int>(r.m_group_id);
}

int NLUTIL_SWEEP::record_output_port_disconnected(DDM_PORT* port, const NLUTIL_IDS& related,
                                                  const std::string& detail, NLUTIL_IDS names) {
    if (!m_record) return -1;
    NLUTIL_SWEPT_RECORD r(OBJ_MOD_PORT, NLUTIL_SWEEP_TYPE_DISCONNECTED, "OUTPUT_PORT");
    r.set_reason(detail.empty() ? std::string("disconnected") : "disconnected: " + detail);
    add_swept_records(port, r, related, names, false);
    return static_cast<int>(r.m_group_id);
}

int NLUTIL_SWEEP::record_input_port_no_fanout(DDM_PORT* port) {
    if (!m_record) return -1;
    NLUTIL_SWEPT_RECORD r(OBJ_MOD_PORT, NLUTIL_SWEEP_TYPE_LOST_FANOUT, "INPUT_PORT");
    r.set_reason("has no fanout");
    add_swept_records(port, r, {}, {}, true);
    store_sweep_records(port, NLUTIL_IDS{static_cast<int>(r.m_group_id)});
    return static_cast<int>(r.m_group_id);
}

int NLUTIL_SWEEP::record_output_port_stuck_at(DDM_PORT* port, bool has_default, bool value) {
    if (!m_record) return -1;
    NLUTIL_SWEPT_RECORD r(OBJ_MOD_PORT, NLUTIL_SWEEP_TYPE_STUCK_AT_CONSTANT, "OUTPUT_PORT");
    r.set_reason(stuck_reason(value, has_default));
    add_swept_records(port, r, {}, {}, true);
    store_sweep_records(port, NLUTIL_IDS{static_cast<int>(r.m_group_id)});
    return static_cast<int>(r.m_group_id);
}

int NLUTIL_SWEEP::record_input_inst_port_stuck_at(DDM_INST_PORT* ip, bool has_default, bool value) {
    if (!m_record) return -1;
    NLUTIL_SWEPT_RECORD r(OBJ_INST_PORT, NLUTIL_SWEEP_TYPE_STUCK_AT_CONSTANT, "INPUT_INST_PORT");
    r.set_reason(stuck_reason(value, has_default));
    add_swept_records(ip->get_inst(), r, ip, {}, {});
    store_sweep_records(ip, NLUTIL_IDS{static_cast<int>(r.m_group_id)});
    return static_cast<int>(r.m_group_id);
}

int NLUTIL_SWEEP::record_output_inst_port_lost_fanout(DDM_INST_PORT* ip) {
    if (!m_record) return -1;
    NLUTIL_SWEPT_RECORD r(OBJ_INST_PORT, NLUTIL_SWEEP_TYPE_LOST_FANOUT, "OUTPUT_INST_PORT");
    r.set_reason("lost_fanout");
    add_swept_records(ip->get_inst(), r, ip, {}, {});
    store_sweep_records(ip, NLUTIL_IDS{static_cast<int>(r.m_group_id)});
    return static_cast<int>(r.m_group_id);
}

int NLUTIL_SWEEP::record_top_level_port(DDM_PORT* port, const NLUTIL_IDS& related) {
    if (!m_record) return -1;
    if (port->is_input()) {
        NLUTIL_SWEPT_RECORD r(OBJ_MOD_PORT, NLUTIL_SWEEP_TYPE_LOST_FANOUT, "INPUT_PORT");
        r.set_reason("lost fanout");
        add_swept_records(port, r, related, {}, true);
        return static_cast<int>(r.m_group_id);
    }
    if (port->is_output()) {
        bool v = false;
        if (!nlutil_is_const(port, &v))
            MSG_INTERNAL_ERROR::report("This port is supposed to be stuck", "NLUTIL", NLUTIL_SWEEP_SRC, __LINE__);
        NLUTIL_SWEPT_RECORD r(OBJ_MOD_PORT, NLUTIL_SWEEP_TYPE_STUCK_AT_CONSTANT, "OUTPUT_PORT");
        r.set_reason(stuck_reason(v, false));
        add_swept_records(port, r, related, {}, true);
        return static_cast<int>(r.m_group_id);
    }
    NLUTIL_SWEPT_RECORD r(OBJ_MOD_PORT, NLUTIL_SWEEP_TYPE_DISCONNECTED, "BIDIR_PORT");
    r.set_reason("disconnected");
    add_swept_records(port, r, related, {}, true);
    return static_cast<int>(r.m_group_id);
}

int NLUTIL_SWEEP::record_wired_through_bus_input(DDM_INSTANCE* inst, DDM_PORT_BUS* bus, const NLUTIL_IDS& related,
                                                 const std::string& detail) {
    if (!m_record) return -1;
    NLUTIL_SWEPT_RECORD r(OBJ_INSTANCE, NLUTIL_SWEEP_TYPE_WIRE, inst);
    r.set_reason("wired through input " + (bus ? bus->get_name() : std::string()) +
                 (detail.empty() ? std::string() : " due to " + detail));
    NLUTIL_IDS rel = related;
    if (nlutil_is_single_output_primitive(inst)) get_sweep_records(rel, inst);
    add_swept_records(inst, r, nullptr, rel, {});
    return static_cast<int>(r.m_group_id);
}

int NLUTIL_SWEEP::record_wired_through_input(DDM_INSTANCE* inst, DDM_INST_PORT* input, bool inverted,
                                             DDM_INST_PORT* cause, const NLUTIL_IDS& related,
                                             const std::string& detail) {
    if (!m_record) return -1;
    NLUTIL_SWEPT_RECORD r(OBJ_INSTANCE, NLUTIL_SWEEP_TYPE_WIRE, inst);
    std::string tail;
    if (cause) tail = " due to stuck port " + port_text(cause);
    if (!detail.empty()) tail += (cause ? " and " : " due to ") + detail;
    r.set_reason("wired through input " + std::string(inverted ? "!" : "") + (input ? input->get_name() : "") +
                 tail);
    NLUTIL_IDS rel = related;
    if (nlutil_is_single_output_primitive(inst)) get_sweep_records(rel, inst);
    add_swept_records(inst, r, nullptr, rel, {});
    return static_cast<int>(r.m_group_id);
}

int NLUTIL_SWEEP::record_unused_top_level_ports(DDM_MODULE* top) {
    if (!m_record || !m_related || !top) return 0;
    int count = 0;
    for (DDM_PORT* p : top->iter_ports()) {
        DDM_NET* n = p->get_net();
        bool unused = !n || gtn_is_const(n, nullptr);
        if (!unused) {
            unused = n->inst_ports().empty();
            for (size_t k = 0; unused && k < n->num_ports(); ++k) unused = n->port_at(k) == p;
        }
        if (!unused) continue;
        NLUTIL_IDS related;
        get_sweep_records(related, p);
        if (n) get_sweep_records(related, n);
        if (related.empty()) continue;
        record_top_level_port(p, related);
        ++count;
    }
    return count;
}

void NLUTIL_SWEEP::collect_port_related_records(DDM_PORT* port, NLUTIL_IDS& rel, NLUTIL_IDS& names) {
    if (!m_related) return;
    DDM_MODULE* m = port->get_parent();
    for (DDM_INSTANCE* inst : m->iter_instances_of()) {
        DDM_INST_PORT* ip = inst->get_inst_port_for_port(port);
        const int n = static_cast<int>(m_rs->names.get_name_id(inst->name_cstr()));
        if (!ip) continue;
        auto it = m_rs->related.find(ip);
        if (it == m_rs->related.end()) {
            if (port->is_input()) {
                bool v = false;
                if (!ip->get_net() || !gtn_is_const(ip->get_net(), &v))
                    MSG_INTERNAL_ERROR::report("is_const", "NLUTIL", NLUTIL_SWEEP_SRC, __LINE__);
                if (gtn_iport_is_inverted(ip)) v = !v;
                const std::optional<DDM_PROP_VALUE> def = ip->find_property("GTN:APP:PORT_HAS_DEFAULT_VALUE");
                const bool* b = def ? std::get_if<bool>(&*def) : nullptr;
                record_input_inst_port_stuck_at(ip, b && *b, v);
            } else if (port->is_output()) {
                record_output_inst_port_lost_fanout(ip);
            } else {
                continue;
            }
            it = m_rs->related.find(ip);
            if (it == m_rs->related.end())
                MSG_INTERNAL_ERROR::report("iter != m_related_sweep_records.end()", "NLUTIL", NLUTIL_SWEEP_SRC,
                                           __LINE__);
        }
        for (int g : it->second) {
            rel.push_back(g);
            names.push_back(n);
        }
    }
    if (m_related_verbose)
        nlutil_debug_msg(2, "Collected related sweep records for port object %s: %s %s", port->get_name().c_str(),
                         nlutil_format_int_array(rel).c_str(),
                         nlutil_format_string_id_array(m_rs->names, names).c_str());
}

// ---------------------------------------------------------------------------
// One record per hierarchical occurrence

namespace {

struct ADD_FORM {
    const DDM_MODULE* module;
    int32_t o, s, i;
    bool use_child, port_form, port_not_limited, check_only;
    // The object's own name, where the rows are named later and o is not
    // looked up (a name of the design database: it stays in place).
    const char* text = nullptr;
};

constexpr uint32_t k_plain_key = 0x80000000u;

// The hpath id of the record's occurrence and the text of its object's
// name, for a row named later (the name manager's and the design's texts
// stay where they are). The row's hierarchy path is the occurrence's, or
// the plain name of an instance of a top occurrence: m_hpath_id is then
// a key equal for the rows of one path.
NLUTIL_RECORD_BATCH::NAME_REF find_name_ref(NLUTIL_SWEEP_RECORDS& rs, NLUTIL_SWEPT_RECORD& r, uint32_t h,
                                           const ADD_FORM& f) {
    NLUTIL_NAME_MANAGER& names = rs.names;
    r.m_encrypted = names.instance_name(h).m_encrypted;
    uint32_t occ = h;
    const char* text = f.text;
    if (!text && f.o != -1) {
        int32_t name_id = f.o;
        if (f.s != -1) {
            if (f.i == -1) MSG_INTERNAL_ERROR::report("i != -1", "NLUTIL", NLUTIL_SWEEP_SRC, __LINE__);
            if (f.use_child) {
                const int64_t c = names.child(h, f.i);
                if (c == -1) {
                    std::string hs;
                    nlutil_debug_msg(2,
                                     "Couldn't find child hpath id for hpath_id %d, inst id %d, hpath string %s inst "
                                     "string %s. Port = %s",
                                     static_cast<int>(h), f.i, names.get_hpath_string(hs, h).c_str(),
                                     names.name(f.i).c_str(), names.name(f.s).c_str());
                    MSG_INTERNAL_ERROR::report("new_id != -1", "NLUTIL", NLUTIL_SWEEP_SRC, __LINE__);
                }
                occ = static_cast<uint32_t>(c);
                name_id = f.s;
            } else {
                name_id = static_cast<int32_t>(names.get_name_id(names.name(f.i) + "|" + names.name(f.s)));
            }
        }
        text = names.name(name_id).c_str();
    }
    if (occ != rs.key_hpath) {
        const NLUTIL_NAME_MANAGER::INSTANCE_NAME& n = names.instance_name(occ);
        rs.key_hpath = occ;
        rs.key = occ;
        rs.key_text = nullptr;
        rs.key_encrypted = n.m_encrypted;
        if (n.m_parent_id != -1 && names.instance_name(static_cast<uint32_t>(n.m_parent_id)).m_name_id == -1) {
            rs.key = static_cast<uint32_t>(n.m_name_id) | k_plain_key;
            rs.key_text = names.name(n.m_name_id).c_str();
        }
        if (occ & k_plain_key) MSG_INTERNAL_ERROR::report("hpath id in range", "NLUTIL", NLUTIL_SWEEP_SRC, __LINE__);
    }
    r.m_hpath_id = rs.key;
    return {rs.key_text, text};
}

inline NLUTIL_RECORD_BATCH::NAME_REF name_later(NLUTIL_SWEEP_RECORDS& rs, NLUTIL_SWEPT_RECORD& r, uint32_t h,
                                               const ADD_FORM& f) {
    r.m_object_name_id = -1;
    // Mostly the object's own name in the occurrence of the record before.
    if (f.text && h == rs.key_hpath) {
        r.m_encrypted = rs.key_encrypted;
        r.m_hpath_id = rs.key;
        return {rs.key_text, f.text};
    }
    return find_name_ref(rs, r, h, f);
}

}  // namespace

// bus_of(record): the record's bus record id (a callable, not a std::function:
// one is made per swept group, and a std::function of these captures would
// allocate each time).
// LATER: the rows are named by the writer (rs.names_on_writer).
template <bool LATER, typename BUS_OF>
static void add_records(NLUTIL_SWEEP& sweep, NLUTIL_SWEEP_RECORDS& rs, bool verbose, const ADD_FORM& f,
                        NLUTIL_SWEPT_RECORD& r, const NLUTIL_IDS& related, const NLUTIL_IDS& insts, BUS_OF&& bus_of) {
    // The common record: no causes, its module occurring once, its row
    // named later and no check of related records running. It needs none
    // of the pairing below.
    if constexpr (LATER) {
        if (related.empty() && insts.empty() && f.text && !rs.check_related) {
            const std::vector<uint32_t>& hpaths = rs.names.get_module_hpath_ids(f.module);
            if (hpaths.size() == 1) {
                const uint32_t h = hpaths.front();
                r.m_record_id = ++nlutil_next_record_id_ref();
                const NLUTIL_RECORD_BATCH::NAME_REF ref = name_later(rs, r, h, f);
                r.m_related_records.clear();
                r.m_bus_record_id = bus_of(r);
                rs.names.set_group_record_id(r.m_group_id, r.m_record_id, h);
                ++rs.queued;
                rs.pending.push_later(r, ref);
                rs.tables.lend();
                return;
            }
        }
    }
    if (r.m_obj_type == OBJ_MOD_PORT && !f.check_only && related.size() != insts.size())
        MSG_INTERNAL_ERROR::report("swept.m_obj_type != DCL_OBJECT_TYPE::MOD_PORT || check_only_module_for_port || "
                                   "related_group_records.size() == related_insts.size()",
                                   "NLUTIL", NLUTIL_SWEEP_SRC, __LINE__);
    // The pairs go into the storage of the last group's (taken out while
    // in use).
    NLUTIL_ID_NAME_PAIRS pairs;
    pairs.swap(rs.pairs_scratch);
    // Most changes made by the sweep of one module's logic have no causes
    // given with them.
    if (related.empty() && insts.empty()) pairs.clear();
    else nlutil_pair_related_ids(related, insts, pairs);
    if (rs.check_related && pairs.empty())
        nlutil_debug_msg(2, "SANITY_FAIL: swept group id %d has no related group records", static_cast<int>(r.m_group_id));
    // The module's occurrences stay in the name manager's cache while its
    // records are added (nothing below updates a module's entry).
    const std::vector<uint32_t>& hpaths = rs.names.get_module_hpath_ids(f.module);
    if (hpaths.empty()) MSG_INTERNAL_ERROR::report("!hpath_ids.empty()", "NLUTIL", NLUTIL_SWEEP_SRC, __LINE__);
    size_t port_count = 0;
    for (uint32_t h : hpaths) {
        r.m_record_id = ++nlutil_next_record_id_ref();
        NLUTIL_RECORD_BATCH::NAME_REF ref{};
        if constexpr (LATER) ref = name_later(rs, r, h, f);
        else r.set_hpath_and_name(h, f.o, f.s, f.use_child);
        r.m_related_records.clear();
        const int32_t n = rs.names.instance_name(h).m_name_id;
        for (const auto& [g, k] : pairs) {
            int64_t rec = rs.names.get_group_record_id(static_cast<uint32_t>(g), h);
            if (rec == -1) {
                if (f.port_not_limited) {
                    if (k < 0) MSG_INTERNAL_ERROR::report("record_inst_id >= 0", "NLUTIL", NLUTIL_SWEEP_SRC, __LINE__);
                    if (k == n) {
                        const int32_t parent = rs.names.instance_name(h).m_parent_id;
                        if (parent == -1)
                            MSG_INTERNAL_ERROR::report("parent_id != -1", "NLUTIL", NLUTIL_SWEEP_SRC, __LINE__);
                        rec = rs.names.get_group_record_id(static_cast<uint32_t>(g), static_cast<uint32_t>(parent));
                    }
                } else if (f.use_child) {
                    const int64_t c = rs.names.child(h, f.i);
                    if (c != -1) rec = rs.names.get_group_record_id(static_cast<uint32_t>(g), static_cast<uint32_t>(c));
                }
            }
            if (rec != -1) r.m_related_records.push_back(static_cast<uint32_t>(rec));
        }
        if (rs.check_related && r.m_related_records.empty()) {
            if (f.port_form) ++port_count;
            if (!f.port_not_limited) {
                nlutil_debug_msg(2,
                                 "SANITY_FAIL: swept record %d has no related sweep records. Number of related group "
                                 "ids = %lu",
                                 static_cast<int>(r.m_record_id), static_cast<unsigned long>(pairs.size()));
                ++rs.sanity_failures;
            }
        }
        r.m_bus_record_id = bus_of(r);
        rs.names.set_group_record_id(r.m_group_id, r.m_record_id, h);
        if constexpr (LATER) {
            // Queued as it is: the writer finds its paths and root records.
            ++rs.queued;
            rs.pending.push_later(r, ref);
            rs.tables.lend();
        } else {
            sweep.queue_swept_record(r, pairs);
        }
    }
    if (f.port_form && rs.check_related && f.check_only && port_count == hpaths.size()) {
        nlutil_format_group_sanity_fail(port_count, r.m_group_id, pairs.size());
        rs.sanity_failures += static_cast<int>(port_count);
    }
    pairs.swap(rs.pairs_scratch);
    (void)verbose;
}

template <typename BUS_OF>
static void add_records_of(NLUTIL_SWEEP& sweep, NLUTIL_SWEEP_RECORDS& rs, bool verbose, const ADD_FORM& f,
                           NLUTIL_SWEPT_RECORD& r, const NLUTIL_IDS& related, const NLUTIL_IDS& insts, BUS_OF&& bus_of) {
    if (rs.names_on_writer) add_records<true>(sweep, rs, verbose, f, r, related, insts, bus_of);
    else add_records<false>(sweep, rs, verbose, f, r, related, insts, bus_of);
}

void NLUTIL_SWEEP::add_swept_records(DDM_NET* net, NLUTIL_SWEPT_RECORD& r, const NLUTIL_IDS& related,
                                     const NLUTIL_IDS& insts) {
    const bool later = m_rs->names_on_writer;
    ADD_FORM f{net->get_parent(), later ? -1 : static_cast<int32_t>(m_rs->names.get_name_id(net->name_cstr())), -1, -1,
               false, false, r.m_obj_type == OBJ_MOD_PORT, false, later ? net->name_cstr() : nullptr};
    add_records_of(*this, *m_rs, m_verbose, f, r, related, insts, [&](const NLUTIL_SWEPT_RECORD& x) {
        return m_rs->buses.get_bus_record_id(x, net, m_verbose, m_rs->tables);
    });
}

void NLUTIL_SWEEP::add_swept_records(DDM_INSTANCE* inst, NLUTIL_SWEPT_RECORD& r, DDM_INST_PORT* ip,
                                     const NLUTIL_IDS& related, const NLUTIL_IDS& insts) {
    // The instance's own name is left to the writer where only the rows
    // name it.
    const bool later = m_rs->names_on_writer && !ip;
    const int32_t i = later ? -1 : static_cast<int32_t>(m_rs->names.get_name_id(inst->name_cstr()));
    const int32_t s = ip ? static_cast<int32_t>(m_rs->names.get_name_id(ip->get_name())) : -1;
    const bool use_child = r.m_obj_type == OBJ_INST_PORT && inst->get_module()->is_hierarchy();
    ADD_FORM f{inst->get_parent(), i, s, i, use_child, false, r.m_obj_type == OBJ_MOD_PORT, false,
               later ? inst->name_cstr() : nullptr};
    add_records_of(*this, *m_rs, m_verbose, f, r, related, insts, [&](const NLUTIL_SWEPT_RECORD& x) {
        if (ip && use_child) return m_rs->buses.get_bus_record_id(x, ip->get_port(), m_verbose, m_rs->tables);
        return m_rs->buses.get_bus_record_id(x, inst, m_verbose, m_rs->tables);
    });
}

void NLUTIL_SWEEP::add_swept_records(DDM_PORT* port, NLUTIL_SWEPT_RECORD& r, const NLUTIL_IDS& related,
                                     const NLUTIL_IDS& insts, bool check_only) {
    ADD_FORM f{port->get_parent(), static_cast<int32_t>(m_rs->names.get_name_id(port->get_name())), -1, -1, false, true,
               r.m_obj_type == OBJ_MOD_PORT && !check_only, check_only};
    add_records_of(*this, *m_rs, m_verbose, f, r, related, insts, [&](const NLUTIL_SWEPT_RECORD& x) {
        return m_rs->buses.get_bus_record_id(x, port, m_verbose, m_rs->tables);
    });
}

// ---------------------------------------------------------------------------
// Queueing and hand-over

void NLUTIL_SWEEP::queue_swept_record(NLUTIL_SWEPT_RECORD& r, const NLUTIL_ID_NAME_PAIRS& pairs) {
    NLUTIL_SWEEP_RECORDS& rs = *m_rs;
    ++rs.queued;
    // With the writer thread finding the root records, a record is queued
    // as it is.
    if (rs.roots_on_writer) {
        rs.pending.push(r);
        return;
    }
    std::vector<uint32_t>& roots = rs.roots_scratch;
    if (!nlutil_add_root_records(rs.roots, r.m_record_id, r.m_bus_record_id, r.m_related_records, roots))
        MSG_INTERNAL_ERROR::report("!root_related_records.empty()", "NLUTIL", NLUTIL_SWEEP_SRC, __LINE__);
    if (m_verbose) {
        std::string text;
        nlutil_debug_msg(2, "%s", r.to_string(text, pairs).c_str());
        if (nlutil_debug_msg_enabled(2))
            nlutil_debug_msg(2, "%s",
                             nlutil_format_root_related_records(roots.size(), nlutil_format_uint_array(roots)).c_str());
    }
    rs.pending.push(r);
}

// Pending records above the threshold, compared as unsigned 64-bit numbers
// (a negative threshold never triggers).
bool NLUTIL_SWEEP::records_over_threshold() const {
    return m_rs && static_cast<uint64_t>(m_rs->pending.size()) > static_cast<uint64_t>(m_rs->threshold);
}

void NLUTIL_SWEEP::write_swept_records() {
    if (!m_record) return;
    NLUTIL_SWEEP_RECORDS& rs = *m_rs;
    std::vector<NLUTIL_BUS_RECORD>& bus = rs.buses.waiting();
    if (!rs.write_sql) {
        rs.pending.clear();
        bus.clear();
        return;
    }
    if (!rs.parallel) {
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
        if (!rs.pending.empty()) nlutil_collect_root_related_pairs(rs.roots, rs.pending.records.front().m_record_id, pairs);
        std::string error = nlutil_write_sweep_records(rs.pw.m_sql_handle, rs.pending, bus, pairs);
        if (!error.empty()) {
            rs.pw.m_failed_batches.fetch_add(1);
            nlutil_debug_msg(2, "%s", error.c_str());
        }
        rs.pending.clear();
        bus.clear();
        return;
    }
    NLUTIL_PARALLEL_WRITING_DATA& pw = rs.pw;
    SWEEP_CHECK(!pw.m_done.load(std::memory_order_acquire));
    if (rs.pending.empty() && bus.empty()) return;
    // The batch is made outside the hand-over's mutex, in the storage of
    // a batch the writer gave back: one comes back soon once the most
    // batches are out.
    NLUTIL_WRITE_BATCH batch;
    {
        std::unique_lock<std::mutex> lock(pw.m_mutex);
        if (pw.m_free.empty() && pw.m_batches >= NLUTIL_PARALLEL_WRITING_DATA::k_max_batches)
            pw.m_free_cv.wait(lock, [&pw] { return !pw.m_free.empty(); });
        if (!pw.m_free.empty()) {
            batch = std::move(pw.m_free.back());
            pw.m_free.pop_back();
        } else {
            ++pw.m_batches;
        }
    }
    std::swap(rs.pending, batch.records);
    // A batch's lists hold the threshold's worth of records without
    // growing.
    rs.pending.reserve(batch_room(rs.threshold), rs.names_on_writer);
    std::swap(bus, batch.buses);
    if (!batch.records.empty() && !rs.roots_on_writer)
        nlutil_collect_root_related_pairs(rs.roots, batch.records.records.front().m_record_id, batch.roots);
    if (nlutil_debug_msg_enabled(2) && !rs.roots_on_writer)
        nlutil_debug_msg(2, "%s",
                         nlutil_safe_format("Thread will write {} swept records and {} bus records and {} "
                                            "root-related records",
                                            batch.records.size(), batch.buses.size(), batch.roots.size())
                             .c_str());
    else if (nlutil_debug_msg_enabled(2))
        nlutil_debug_msg(2, "%s",
                         nlutil_safe_format("Thread will write {} swept records and {} bus records",
                                            batch.records.size(), batch.buses.size())
                             .c_str());
    {
        std::lock_guard<std::mutex> lock(pw.m_mutex);
        pw.m_queue.push_back(std::move(batch));
        ++pw.m_handed;
    }
    pw.m_cv.notify_all();
}

void nlutil_name_handed_batches(NLUTIL_PARALLEL_WRITING_DATA* d, std::vector<NLUTIL_WRITE_BATCH>& work) {
    if (!d->m_tables) return;
    for (NLUTIL_WRITE_BATCH& b : work) d->m_tables->name_rows(b.records, b.buses);
    {
        std::lock_guard<std::mutex> lock(d->m_mutex);
        d->m_named += work.size();
    }
    d->m_named_cv.notify_all();
}

// The paths back from the writer: once it has named every batch it took,
// the batches it has not taken yet are named here (while it cannot take
// them), then the rows not handed over.
static void take_back_record_paths(NLUTIL_SWEEP_RECORDS& rs) {
    NLUTIL_PARALLEL_WRITING_DATA& pw = rs.pw;
    {
        std::unique_lock<std::mutex> lock(pw.m_mutex);
        pw.m_named_cv.wait(lock, [&pw] { return pw.m_named == pw.m_handed - pw.m_queue.size(); });
        for (NLUTIL_WRITE_BATCH& b : pw.m_queue) rs.tables.name_rows(b.records, b.buses);
    }
    rs.tables.name_rows(rs.pending, rs.buses.waiting());
}

void NLUTIL_SWEEP::end_records_writing() {
    if (!m_rs || !m_rs->writer.joinable()) return;
    // The thread writes the batches queued before it sees done: no need to
    // wait for it here.
    NLUTIL_PARALLEL_WRITING_DATA& pw = m_rs->pw;
    {
        std::lock_guard<std::mutex> lock(pw.m_mutex);
        pw.m_done.store(true, std::memory_order_release);
    }
    pw.m_cv.notify_all();
}

void NLUTIL_SWEEP::stop_records_writer() {
    if (!m_rs || !m_rs->writer.joinable()) return;
    end_records_writing();
    // A writer still waiting for the final tables gets none.
    NLUTIL_PARALLEL_WRITING_DATA& pw = m_rs->pw;
    {
        std::lock_guard<std::mutex> lock(pw.m_mutex);
        pw.m_final_given = true;
    }
    pw.m_cv.notify_all();
    m_rs->writer.join();
}

void NLUTIL_SWEEP::reserve_records(size_t n) {
    if (!m_rs) return;
    NLUTIL_ROOT_RECORD_STATE& st = m_rs->roots;
    // The lists indexed by group or record id take room for the records
    // of the ports and nets that go with the instances as well: a list
    // that outgrows its room moves, late in the sweep and whole, into new
    // memory (faulted in and copied on the thread that fills it). Room not
    // filled is never touched.
    const size_t ids = n + n / 8 + 4096;
    auto reserve_roots = [&] {
        st.m_root_record_index.reserve(nlutil_last_record_id() + ids + 1);
        st.m_root_record_vec.reserve(ids);
    };
    m_rs->names.reserve_groups(ids);
    // A batch is handed over between modules once it holds more than the
    // threshold: room for twice that takes the records of the module that
    // passes it, mostly, without the batch moving to new memory (faulted in
    // and copied on the sweep's thread).
    const size_t per_batch = batch_room(m_rs->threshold);
    const size_t batch_records = std::min(2 * per_batch, std::max(n, per_batch));
    if (m_rs->write_sql) {
        m_rs->pw.m_sql_handle.expect_rows(n);
        m_rs->pending.reserve(batch_records, m_rs->names_on_writer);
    }
    if (!m_rs->parallel) {
        reserve_roots();
        return;
    }
    // The writer thread has the pages of the lists filled a few bytes per
    // record made present ahead of the records (it never reads or writes
    // them for that).
    auto room = [](auto& v, size_t used) {
        using T = typename std::decay_t<decltype(v)>::value_type;
        return NLUTIL_PARALLEL_WRITING_DATA::AHEAD{reinterpret_cast<char*>(v.data() + used),
                                                   reinterpret_cast<char*>(v.data() + v.capacity()), sizeof(T)};
    };
    const auto [group_begin, group_end, group_bytes] = m_rs->names.group_room();
    std::lock_guard<std::mutex> lock(m_rs->pw.m_mutex);
    reserve_roots();
    // The batches the records expected fill after the first (up to the
    // most out at once) are made now, free for the sweep to take, and the
    // writer makes their pages present (the first batch's too): a new
    // batch's lists are otherwise first touched page by page on the sweep's
    // thread as it queues records.
    NLUTIL_PARALLEL_WRITING_DATA& pw = m_rs->pw;
    m_rs->pending.room(n, pw.m_present);
    for (size_t left = n > per_batch ? n - per_batch : 0;
         left && pw.m_batches < NLUTIL_PARALLEL_WRITING_DATA::k_max_batches; left -= std::min(left, per_batch)) {
        NLUTIL_WRITE_BATCH& b = pw.m_free.emplace_back();
        b.records.reserve(batch_records, m_rs->names_on_writer);
        b.records.room(std::min(left, batch_records), pw.m_present);
        ++pw.m_batches;
    }
    m_rs->pw.m_ahead = {{const_cast<char*>(static_cast<const char*>(group_begin)),
                         const_cast<char*>(static_cast<const char*>(group_end)), group_bytes}};
    // The group list is filled from the first record on, before the writer
    // is handed a batch: the pages of the first batches' entries are made
    // present at once.
    pw.m_present.emplace_back(const_cast<char*>(static_cast<const char*>(group_begin)),
                              std::min(static_cast<size_t>(static_cast<const char*>(group_end) -
                                                           static_cast<const char*>(group_begin)),
                                       NLUTIL_PARALLEL_WRITING_DATA::k_max_batches * batch_records * group_bytes));
    // The root records' lists too, whichever thread fills them.
    m_rs->pw.m_ahead.push_back(
        room(st.m_root_record_index, std::min<size_t>(nlutil_last_record_id(), st.m_root_record_index.capacity())));
    m_rs->pw.m_ahead.push_back(room(st.m_root_record_vec, st.m_root_record_vec.size()));
    if (!pw.m_present.empty()) pw.m_cv.notify_all();
}

void NLUTIL_SWEEP::set_check_related() {
    if (m_rs && m_rs->sanity_check) m_rs->check_related = true;
}

// ---------------------------------------------------------------------------
// The database

void NLUTIL_SWEEP::init_sweep_records_db() {
    if (!m_record || !m_handle.is_valid() || !m_rs->write_sql) return;
    const std::string folder = nlutil_get_sweep_records_run_folder(m_handle);
    if (folder.empty()) {
        nlutil_debug_msg(2, "Cannot create sweep records because %s", "the design has no run folder");
        return;
    }
    std::string error;
    NLUTIL_SQL_HANDLE h = NLUTIL_SQL_HANDLE::create(nlutil_sweep_records_path(folder), &error);
    if (!h.is_valid()) {
        nlutil_debug_msg(2, "Cannot create sweep records because %s", error.c_str());
        return;
    }
    error = nlutil_create_sweep_records_tables(h);
    if (!error.empty()) {
        nlutil_debug_msg(2, "%s", error.c_str());
        h.discard();
        return;
    }
    m_rs->pw.m_sql_handle = h;
}

// Hierarchy sizes: every non-primitive module after the modules it
// instantiates, then one row per occurrence.
void NLUTIL_SWEEP::compute_hierarchy_sizes(DDM_MODULE* top, bool before) {
    if (!m_record || !top) return;
    NLUTIL_SWEEP_RECORDS& rs = *m_rs;
    // Each module's instances are walked once: its primitive instances
    // counted, the modules of the others listed in instance order (once
    // per instance).
    struct CONTENTS {
        int64_t local = 0;
        std::vector<DDM_MODULE*> subs;
    };
    std::unordered_map<DDM_MODULE*, CONTENTS> contents;
    auto contents_of = [&contents](DDM_MODULE* m) -> const CONTENTS& {
        auto [it, added] = contents.try_emplace(m);
        if (added)
            for (DDM_INSTANCE* i : m->iter_instances()) {
                if (gtn_is_non_primitive(i->get_module())) it->second.subs.push_back(i->get_module());
                else ++it->second.local;
            }
        return it->second;
    };
    if (before) {
        // The occurrences take their path ids in the order the sweep meets
        // their modules (from the top, breadth first, in instance order):
        // the records of one batch then name paths after those of the
        // batches before, and the file's path index is built as the
        // batches come instead of sorted at the end.
        std::vector<DDM_MODULE*> walk{top};
        std::unordered_set<DDM_MODULE*> met{top};
        for (size_t k = 0; k < walk.size(); ++k) {
            for (uint32_t h : rs.names.get_module_hpath_ids(walk[k])) rs.tables.get_hier_hpath_id(h);
            for (DDM_MODULE* sub : contents_of(walk[k]).subs)
                if (met.insert(sub).second) walk.push_back(sub);
        }
    }
    std::vector<DDM_MODULE*> order;
    std::unordered_set<DDM_MODULE*> seen;
    std::vector<std::pair<DDM_MODULE*, bool>> stack{{top, false}};
    while (!stack.empty()) {
        auto [m, done] = stack.back();
        stack.pop_back();
        if (done) {
            order.push_back(m);
            continue;
        }
        if (!seen.insert(m).second) continue;
        stack.push_back({m, true});
        for (DDM_MODULE* sub : contents_of(m).subs)
            if (!seen.count(sub)) stack.push_back({sub, false});
    }
    std::unordered_map<DDM_MODULE*, int64_t> full_of;
    for (DDM_MODULE* m : order) {
        const CONTENTS& c = contents_of(m);
        const int64_t local = c.local;
        int64_t full = 0;
        for (DDM_MODULE* sub : c.subs) {
            auto it = full_of.find(sub);
            if (it == full_of.end())
                MSG_INTERNAL_ERROR::report("iter != recursive_module_size_map.end()", "NLUTIL", NLUTIL_SWEEP_SRC,
                                           __LINE__);
            full += it->second;
        }
        full += local;
        full_of[m] = full;
        // Before the sweep the top's full size, the primitive instances of
        // every occurrence, is about the number of records a sweep that
        // removes most of the design makes: the per-record lists are
        // reserved for it once instead of growing and copying on the way.
        if (before && m == top) reserve_records(static_cast<size_t>(std::min<int64_t>(full, 1 << 26)));
        const uint32_t entity = rs.tables.get_hpath_id(rs.names.get_name_id(gtn_get_entity_name(m)));
        for (uint32_t h : rs.names.get_module_hpath_ids(m)) {
            auto [it, added] = rs.size_rows.try_emplace(h, rs.sizes.size());
            if (added) {
                NLUTIL_HIER_SIZE row;
                row.m_hpath = rs.tables.get_hier_hpath_id(h);
                row.m_entity = entity;
                row.m_hpath_type = rs.names.instance_name(h).m_type;
                row.m_encrypted = rs.names.instance_name(h).m_encrypted;
                rs.sizes.push_back(row);
            }
            NLUTIL_HIER_SIZE& row = rs.sizes[it->second];
            if (before) {
                row.m_entity = entity;
                row.m_encrypted = rs.names.instance_name(h).m_encrypted;
                row.m_hpath_type = rs.names.instance_name(h).m_type;
                row.m_local_pre = static_cast<int32_t>(local);
                row.m_full_pre = static_cast<int32_t>(std::min<int64_t>(full, INT32_MAX));
            } else {
                row.m_local_post = static_cast<int32_t>(local);
                row.m_full_post = static_cast<int32_t>(std::min<int64_t>(full, INT32_MAX));
                row.m_local_percent = nlutil_removed_percent(row.m_local_pre, local);
                row.m_full_percent = nlutil_removed_percent(row.m_full_pre, full);
            }
        }
    }
}

std::unordered_map<std::string, std::string> NLUTIL_SWEEP::get_hpath_source_locations(
    const std::vector<std::string>& paths) {
    std::unordered_map<std::string, std::string> out;
    DDM_MODULE* top = m_db ? m_db->get_top_module() : nullptr;
    if (!top) return out;
    for (const std::string& path : paths) {
        DDM_SRC_LOCATION loc;
        if (path == "top-level") {
            loc = top->get_src_location();
        } else {
            DDM_MODULE* m = top;
            DDM_INSTANCE* inst = nullptr;
            size_t start = 0;
            while (m && start <= path.size()) {
                const size_t bar = path.find('|', start);
                inst = m->find_instance(path.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
                if (!inst || bar == std::string::npos) break;
                m = inst->get_module();
                start = bar + 1;
            }
            if (inst) loc = inst->get_src_location();
        }
        if (loc.file.empty() || loc.line <= 0) {
            out[path] = " ";
            continue;
        }
        out[path] = loc.file + ":" + std::to_string(loc.line);
    }
    return out;
}

// ---------------------------------------------------------------------------
// End-of-sweep check

void NLUTIL_SWEEP::sanity_check_related_sweep_records(const std::vector<DDM_MODULE*>& modules) {
    if (!m_rs || !m_rs->sanity_check) return;
    NLUTIL_SWEEP_RECORDS& rs = *m_rs;
    bool failed = false;
    if (rs.check_related && rs.sanity_failures > 0) {
        nlutil_debug_msg(2, "SANITY_FAIL: Found %d sweep records without related records", rs.sanity_failures);
        failed = true;
    }
    // f(o) for every object of the modules that has related records, each
    // object once (a module listed twice is walked once).
    std::vector<DDM_MODULE*> walked(modules);
    std::sort(walked.begin(), walked.end());
    walked.erase(std::unique(walked.begin(), walked.end()), walked.end());
    auto for_each_found = [&](auto&& f) {
        auto take = [&](const void* o) {
            if (rs.related.count(o)) f(o);
        };
        for (DDM_MODULE* m : walked) {
            for (DDM_NET* n : m->iter_nets()) take(n);
            for (DDM_PORT* p : m->iter_ports()) take(p);
            for (DDM_INSTANCE* i : m->iter_instances()) take(i);
            for (DDM_INSTANCE* i : m->iter_instances())
                for (DDM_INST_PORT* ip : i->iter_inst_ports()) take(ip);
        }
    };
    // The objects found are counted; only when some of the map's are not
    // found are they gathered, to name the others.
    size_t found_count = 0;
    for_each_found([&found_count](const void*) { ++found_count; });
    std::unordered_set<const void*> found;
    if (found_count != rs.related.size()) for_each_found([&found](const void* o) { found.insert(o); });
    if (nlutil_debug_msg_enabled(2))
        nlutil_debug_msg(2, "%s", nlutil_safe_format("Related sweep records hash has {} objects", rs.related.size()).c_str());
    // Root records the writer thread finds are counted once it is done.
    if (!rs.roots_on_writer) nlutil_print_root_related_stats(rs.roots);
    if (found_count != rs.related.size()) {
        nlutil_debug_msg(2,
                         "SANITY_FAIL: %u objects with related sweep records are not part of the design. Rerun with "
                         "INIs nlutil_sweep_verbose=on and nlutil_related_sweep_records_verbose=on to find out what "
                         "they are",
                         static_cast<unsigned>(rs.related.size() - found.size()));
        for (const auto& e : rs.related)
            if (!found.count(e.first)) nlutil_debug_msg(2, "SANITY_FAIL: object ptr %p", e.first);
        failed = true;
    }
    if (failed) MSG_INTERNAL_ERROR::report("sane", "NLUTIL", NLUTIL_SWEEP_SRC, __LINE__);
}

// ---------------------------------------------------------------------------
// Finalisation

void NLUTIL_SWEEP::finalize_swept_records() {
    if (!m_record || !m_handle.is_valid() || m_rs->finalized) return;
    NLUTIL_SWEEP_RECORDS& rs = *m_rs;
    rs.finalized = true;
    // The writer thread writes the last batches and lays down their tables;
    // what it wrote before it said so is the sweep's to read from then on.
    // It then writes the final tables' rows the sweep hands it into the
    // file and finishes it; the views and reports below are added after,
    // and the thread is joined before the file is closed.
    NLUTIL_PARALLEL_WRITING_DATA& pw = rs.pw;
    const bool writer = rs.parallel && rs.writer.joinable();
    if (writer) {
        end_records_writing();
        std::unique_lock<std::mutex> lock(pw.m_mutex);
        pw.m_free_cv.wait(lock, [&pw] { return pw.m_rows_written; });
    }
    rs.tables.take_back();
    if (!rs.pw.m_roots_error.empty())
        MSG_INTERNAL_ERROR::report(rs.pw.m_roots_error, "NLUTIL", NLUTIL_SWEEP_SRC, __LINE__);
    if (rs.roots_on_writer && rs.sanity_check) nlutil_print_root_related_stats(rs.roots);
    if (nlutil_debug_msg_enabled(2))
        nlutil_debug_msg(2, "%s",
                         nlutil_safe_format("Collected {} swept records and {} root-related records", rs.queued,
                                            rs.roots.m_root_record_vec.size())
                             .c_str());
    rs.buses.print_statistics(m_verbose);
    if (!rs.write_sql) return;
    NLUTIL_SQL_HANDLE& h = rs.pw.m_sql_handle;
    if (!h.is_valid()) {
        nlutil_debug_msg(2, "Invalid SQL Handle");
        return;
    }
    NLUTIL_FINAL_TABLES t;
    t.tables = &rs.tables;
    t.sizes = std::move(rs.sizes);
    rs.size_rows.clear();
    // Once rows were lost the reports would present a part as the whole:
    // they are left out and closing the database says why.
    t.reports = rs.pw.m_failed_batches.load() == 0;
    // The number of hierarchies reported: the project's setting has no
    // place in this build, so its default.
    t.report_size = 100;
    t.locate = [this](const std::vector<std::string>& paths) { return get_hpath_source_locations(paths); };
    if (writer) {
        std::unique_lock<std::mutex> lock(pw.m_mutex);
        pw.m_final = &t;
        pw.m_final_given = true;
        pw.m_cv.notify_all();
        pw.m_free_cv.wait(lock, [&pw] { return pw.m_built; });
    }
    std::string error = nlutil_write_final_tables(h, t);
    if (!error.empty()) nlutil_debug_msg(2, "************************** SQL exception: %s", error.c_str());
    else if (!t.reports) h.mark_incomplete("a batch of records could not be written");
    stop_records_writer();
    std::string close_error;
    if (!h.close(&close_error)) nlutil_debug_msg(2, "Cannot close the sweep records database: %s", close_error.c_str());
    h = NLUTIL_SQL_HANDLE();
}

// ---------------------------------------------------------------------------
// Related records of design objects

void NLUTIL_SWEEP::rel_store(const void* obj, const NLUTIL_IDS& ids, const std::string* name, size_t more) {
    if (!m_related || ids.empty()) return;
    NLUTIL_IDS& list = m_rs->related[obj];
    if (name)
        nlutil_debug_msg(2, "Storing sweep records for object %s: add %s to %s. Ptr %p", name->c_str(),
                         nlutil_format_int_array(ids).c_str(), nlutil_format_int_array(list).c_str(), obj);
    // A list that must grow takes room for the ids expected after these as
    // well (up to a bound: a net of a huge fanout may lose one load only).
    if (more && list.capacity() - list.size() < ids.size()) {
        constexpr size_t k_most_ahead = 1024;
        const size_t want = list.size() + ids.size() + std::min(more, k_most_ahead);
        if (want > 2 * list.capacity()) list.reserve(want);
    }
    if (ids.size() == 1) list.push_back(ids.front());
    else list.insert(list.end(), ids.begin(), ids.end());
}

void NLUTIL_SWEEP::rel_get(NLUTIL_IDS& out, const void* obj, const std::string* name) {
    if (!m_related) return;
    auto it = m_rs->related.find(obj);
    if (name)
        nlutil_debug_msg(2, "Getting sweep records for object %s: %s add to %s", name->c_str(),
                         nlutil_format_int_array(it == m_rs->related.end() ? NLUTIL_IDS{} : it->second).c_str(),
                         nlutil_format_int_array(out).c_str());
    if (it != m_rs->related.end()) out.insert(out.end(), it->second.begin(), it->second.end());
}

NLUTIL_IDS NLUTIL_SWEEP::rel_find(const void* obj) const {
    if (!m_related) return {};
    auto it = m_rs->related.find(obj);
    return it == m_rs->related.end() ? NLUTIL_IDS{} : it->second;
}

void NLUTIL_SWEEP::rel_copy(const void* from, const void* to) {
    if (!m_related) return;
    auto it = m_rs->related.find(from);
    if (it == m_rs->related.end()) {
        m_rs->related.erase(to);
        return;
    }
    NLUTIL_IDS copy = it->second;
    m_rs->related[to] = std::move(copy);
    if (m_related_verbose)
        nlutil_debug_msg(2, "Copying sweep records from object %p to %p: %s", from, to,
                         nlutil_format_int_array(m_rs->related[to]).c_str());
}

void NLUTIL_SWEEP::rel_move(const void* from, const void* to) {
    if (!m_related) return;
    if (m_related_verbose)
        nlutil_debug_msg(2, "Moving sweep records from object %p (%s) to %p (%s)", from,
                         nlutil_format_int_array(rel_find(from)).c_str(), to,
                         nlutil_format_int_array(rel_find(to)).c_str());
    if (from == to) return;
    auto it = m_rs->related.find(from);
    if (it == m_rs->related.end()) {
        m_rs->related.erase(to);
        return;
    }
    NLUTIL_IDS list = std::move(it->second);
    m_rs->related.erase(it);
    m_rs->related[to] = std::move(list);
}

void NLUTIL_SWEEP::rel_swap(const void* a, const void* b) {
    if (!m_related || a == b) return;
    if (m_related_verbose)
        nlutil_debug_msg(2, "Swapping sweep records between object %p and %p: %s to %s", a, b,
                         nlutil_format_int_array(rel_find(a)).c_str(), nlutil_format_int_array(rel_find(b)).c_str());
    auto ia = m_rs->related.find(a), ib = m_rs->related.find(b);
    const bool ha = ia != m_rs->related.end(), hb = ib != m_rs->related.end();
    if (ha && hb) std::swap(ia->second, ib->second);
    else if (ha) {
        NLUTIL_IDS l = std::move(ia->second);
        m_rs->related.erase(ia);
        m_rs->related[b] = std::move(l);
    } else if (hb) {
        NLUTIL_IDS l = std::move(ib->second);
        m_rs->related.erase(ib);
        m_rs->related[a] = std::move(l);
    }
}

void NLUTIL_SWEEP::rel_remove(const void* obj) {
    if (!m_related) return;
    if (m_related_verbose)
        nlutil_debug_msg(2, "Removing sweep records for object %p: %s", obj, nlutil_format_int_array(rel_find(obj)).c_str());
    m_rs->related.erase(obj);
}

// ---------------------------------------------------------------------------
// Set-up with the sweep object

void NLUTIL_SWEEP::setup_records(bool want_record) {
    m_record = want_record;
    if (!m_record) return;
    m_rs = std::make_unique<NLUTIL_SWEEP_RECORDS>();
    nlutil_set_current_record_state(&m_rs->names, &m_rs->tables);
    m_related = cfg_is_on("nlutil_enable_related_sweep_records", true);
    m_related_verbose = m_related && cfg_is_on("nlutil_related_sweep_records_verbose", false);
    m_rs->sanity_check = m_related && cfg_is_on("nlutil_sanity_check_related_sweep_records", true);
    m_rs->write_sql = m_handle.is_valid() && cfg_is_on("nlutil_write_sql_records", true);
    m_rs->parallel = m_rs->write_sql && cfg_is_on("nlutil_write_sql_parallel", false);
    m_rs->threshold = cfg_get_int_value("nlutil_swept_record_writing_threshold", m_rs->parallel ? 10000 : 100000);
    // The writer thread finds each batch's root records and names its rows'
    // paths as it takes the batch, unless each record is printed (with its
    // paths and roots) as it is queued.
    m_rs->roots_on_writer = m_rs->parallel && !m_verbose;
    m_rs->names_on_writer = m_rs->roots_on_writer;
    if (m_rs->write_sql) m_rs->pending.reserve(batch_room(m_rs->threshold), m_rs->names_on_writer);
    if (m_rs->roots_on_writer) m_rs->pw.m_roots = &m_rs->roots;
    if (m_rs->names_on_writer) {
        m_rs->pw.m_tables = &m_rs->tables;
        m_rs->buses.name_later(&m_rs->pending);
        m_rs->tables.set_take_back([rs = m_rs.get()] { take_back_record_paths(*rs); });
    }
    if (m_rs->parallel) {
        m_rs->pw.m_await_final = true;
        m_rs->writer = std::thread(nlutil_sweep_records_writing_thread, &m_rs->pw);
    }
}

void NLUTIL_SWEEP::teardown_records() {
    if (!m_rs) return;
    stop_records_writer();
    // Records never handed over (a sweep that stopped early) are dropped.
    m_rs->buses.waiting().clear();
    m_rs->buses.clear();
    if (m_rs->pw.m_sql_handle.is_valid()) m_rs->pw.m_sql_handle.discard();
    nlutil_set_current_record_state(nullptr, nullptr);
    m_rs.reset();
}
