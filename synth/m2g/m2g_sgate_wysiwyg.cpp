// Device primitives (atom cells of the design model) as WYSIWYG and
// dynamic-atom gate nodes: the node, its modes, its terminals by the
// primitive's port map or the atom's port definitions, and its parameter
// processing after the connections.
#include <cstring>
#include <filesystem>
#include <optional>
#include <map>
#include <set>

#include "atomdef/atomdef.h"
#include "cfg/cfg.h"
#include "gen/gen.h"
#include "gtn/gtn.h"
#include "hdb/hdb.h"
#include "m2g_sgate_internal.h"
#include "m2g_utils.h"
#include "mirv/mirv.h"
#include "sutil/sutil_names.h"
#include "sutil/sutil_wysiwyg.h"
#include "synth_nlutil.h"
#include "synth_ramcell.h"
#include "wys/wys.h"
#include "wys/wys_params.h"

namespace {

const CFG_CACHED_SWITCH s_atom_processing("ddm_use_atom_processing", true);

// Ports of an atom cell by the name the primitive library uses (any case).
DDM_PORT* find_port_nocase(const DDM_MODULE* m, const std::string& name) {
    if (DDM_PORT* p = m->find_port(name)) return p;
    for (DDM_PORT* p : m->iter_ports())
        if (!p->get_bus() && gen_stricmp(p->get_name().c_str(), name.c_str()) == 0) return p;
    return nullptr;
}

DDM_PORT_BUS* find_bus_nocase(const DDM_MODULE* m, const std::string& name) {
    if (DDM_PORT_BUS* b = m->find_port_bus(name)) return b;
    for (DDM_PORT_BUS* b : m->iter_port_buses())
        if (gen_stricmp(b->get_name().c_str(), name.c_str()) == 0) return b;
    return nullptr;
}

// The inst ports of a port of the cell, in bit order: the bus's members
// from index 0, or the one port.
std::vector<DDM_INST_PORT*> inst_ports_named(const DDM_INSTANCE* inst, const std::string& name) {
    std::vector<DDM_INST_PORT*> out;
    const DDM_MODULE* m = inst->get_module();
    if (DDM_PORT* p = find_port_nocase(m, name)) {
        out.push_back(inst->get_inst_port_for_port(p));
        return out;
    }
    if (DDM_PORT_BUS* bus = find_bus_nocase(m, name))
        for (int i = 0; i < bus->get_size(); ++i) {
            DDM_PORT* p = (*bus)[bus->is_upwards() ? bus->get_left_index() + i : bus->get_right_index() + i];
            out.push_back(p ? inst->get_inst_port_for_port(p) : nullptr);
        }
    return out;
}

bool instance_bool(const DDM_INSTANCE* inst, const char* name) {
    const DDM_PROP_VALUE* v = inst->find_property_ptr(name);
    return v && std::holds_alternative<bool>(*v) && std::get<bool>(*v);
}

std::string instance_text(const DDM_INSTANCE* inst, const char* name) {
    const DDM_PROP_VALUE* v = inst->find_property_ptr(name);
    return v ? std::get<std::string>(*v) : std::string();
}

std::string upper(std::string s) {
    m2g_to_upper(s);
    return s;
}

// A device cell the design model made itself (the technology mapper's logic
// cell and flip-flop): an atom module whose WYSIWYG type is a device cell
// of the primitive library, under a module name of its own. Its ports are
// named as the library cell's; inputs it lacks read their defaults.
bool atom_cell_of_library_type(const DDM_MODULE* module, SUTIL_WYSIWYG_INFO* info) {
    if (!module->is_atom() || !gtn_has_sgate_sub_type(module)) return false;
    wys_register_device_cells();
    const CDB_WYSIWYG_TYPE type = gtn_get_sgate_sub_type(module);
    const WYS_PRIMITIVE* prim = WYS_INFO::find(type);
    if (!prim || prim->pure_dynamic) return false;
    info->type = type;
    info->dynamic = false;
    info->trim_outputs = prim->trim_unconnected_outputs;
    return true;
}

// The truth table the technology mapper keeps on its logic cells: the
// property "LUTMASK", the table's value (8 bytes) and its input count (4
// bytes). Absent: nullopt; malformed: false through ok.
constexpr char k_lutmask_property[] = "LUTMASK";
std::optional<std::pair<CDB_LUTMASK, int>> mapped_cell_lut_mask(const DDM_INSTANCE* inst, bool* ok) {
    *ok = true;
    const DDM_PROP_VALUE* prop = inst->find_property_ptr(k_lutmask_property);
    if (!prop) return std::nullopt;
    const DDM_APP_DATA* data = std::get_if<DDM_APP_DATA>(prop);
    uint64_t value = 0;
    int32_t count = 0;
    if (!data || data->bytes.size() < sizeof value + sizeof count) {
        *ok = false;
        return std::nullopt;
    }
    std::memcpy(&value, data->bytes.data(), sizeof value);
    std::memcpy(&count, data->bytes.data() + sizeof value, sizeof count);
    if (count < 0 || count > CDB_LUTMASK::max_num_inputs) {
        *ok = false;
        return std::nullopt;
    }
    return std::make_pair(CDB_LUTMASK(value, count), static_cast<int>(count));
}

}  // namespace

void DDM_SGATE::record_iterm(DDM_INST_PORT* iport, CDB_SGATE_ITERM* t) {
    m_object_mapper.set_iterm(iport, t);
    m_recorded.push_back(iport);
}

void DDM_SGATE::record_oterm(DDM_INST_PORT* iport, CDB_SGATE_OTERM* t) {
    m_object_mapper.set_oterm(iport, t);
    m_recorded.push_back(iport);
}

bool DDM_SGATE::net_is_connected(DDM_NET* net) {
    auto it = m_net_connected.find(net);
    if (it != m_net_connected.end()) return it->second;
    return m_net_connected[net] = nlutil_is_connected(net);
}

CDB_SGATE_NODE* DDM_SGATE::create_primitive_node(DDM_INSTANCE* inst) {
    const std::string name = inst->get_module()->get_user_name();
    SUTIL_WYSIWYG_INFO info;
    // A logic cell of the model's technology mapping carries its truth table
    // ("LUTMASK"): it becomes a look-up table, which synthesis maps again
    // with the logic around it.
    bool mask_ok = true;
    const auto mask = mapped_cell_lut_mask(inst, &mask_ok);
    if (!mask_ok) {
        post_instance_error(inst, "its truth table (\"LUTMASK\") is malformed");
        return nullptr;
    }
    if (mask && atom_cell_of_library_type(inst->get_module(), &info) && info.type == WYS_TYPE_LGCELL)
        return new CDB_SGATE_LUT(m_name_mapper.find_iname(inst), mask->second, mask->first);
    // A cell of the model that is no device primitive of the family (a
    // technology-mapping cell, say) has no gate-netlist form: refused by name.
    if (!sutil_check_is_wysiwyg(name, &info) && !atom_cell_of_library_type(inst->get_module(), &info)) {
        m2g_post_conversion_error(inst->get_name(), name, "it is not a device primitive of the family");
        return nullptr;
    }
    HDB_INSTANCE_NAME* iname = m_name_mapper.find_iname(inst);
    if (!iname) M2G_INTERNAL_ERROR("wysiwyg_iname != nullptr");
    if (info.dynamic) {
        auto* atom = new CDB_SGATE_DYNAMIC_ATOM(info.atom_name, iname);
        std::map<std::string, std::string> params;
        for (const DDM_PARAM_HANDLE& h : inst->get_user_param_handles())
            if (std::optional<std::string> v = h.get_as_string(true)) params[h.get_name()] = *v;
        atom->set_parameters(params);
        apply_dont_touch_mode(inst, atom);
        return atom;
    }
    std::error_code ec;
    const std::string cwd = std::filesystem::current_path(ec).string();
    CDB_SGATE_WYSIWYG* cell = CDB_SGATE_WYSIWYG_FACTORY::create_wysiwyg(nullptr, info.type, iname, cwd, inst);
    if (!cell) return nullptr;
    // One output terminal per output bit of the primitive, typed and
    // numbered within its port.
    for (const WYS_OUTPUT_PORT& out : WYS_INFO::get_output_port_map(info.type))
        for (int k = 0; k < out.width; ++k)
            cell->add_output_term(static_cast<uint16_t>(out.port_type), static_cast<uint16_t>(k));
    if (instance_bool(inst, "GTN:APP:is_brennic_io_primitive")) apply_io_primitive_modes(inst, cell);
    apply_dont_touch_mode(inst, cell);
    // A register cell the model made itself keeps the power-up value of the
    // register it stands for.
    bool initial = false;
    if (gtn_has_register_initial_value(inst, &initial)) {
        cell->set_power_up_high(initial);
        cell->set_power_up_dc(false);
    }
    return cell;
}

void DDM_SGATE::apply_dont_touch_mode(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    DDM_PARAM_HANDLE h = inst->get_param_handle(WYS_DONT_TOUCH, false);
    if (!h.is_valid()) return;
    std::optional<std::string> v = h.get_as_string(true);
    if (v && *v == WYS_DV_ON) node->set_mode(121);
}

void DDM_SGATE::apply_io_primitive_modes(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    node->set_mode(135);
    const std::string kind = instance_text(inst, "GTN:APP:io_type");
    if (kind == "INBUF") node->set_mode(136);
    else if (kind == "OUTBUF") node->set_mode(137);
    else if (kind == "IOBUF") node->set_mode(138);
}

void DDM_SGATE::map_wysiwyg_terms(CDB_SGATE_WYSIWYG* node, DDM_INSTANCE* inst) {
    const CDB_WYSIWYG_TYPE type = node->get_wysiwyg_type();
    const std::vector<WYS_PORT_MAP_ENTRY>& map = WYS_INFO::get_port_map(type);
    for (size_t pos = 0; pos < map.size(); ++pos) {
        const WYS_PORT_MAP_ENTRY& e = map[pos];
        const auto f = static_cast<uint16_t>(e.port_type);
        if (e.width <= 0 || (f >= 51 && f <= 54)) continue;
        const std::string name = WYS_INFO::get_input_port_name(type, e.port_type);
        if (WYS_INFO::is_variable_width_input(type, e.port_type)) {
            // Unordered fan-in: one terminal per member on a connected net.
            std::vector<DDM_INST_PORT*> members = inst_ports_named(inst, name);
            if (members.empty()) M2G_INTERNAL_ERROR("pbus");
            for (size_t i = 0; i < members.size(); ++i) {
                DDM_INST_PORT* p = members[i];
                if (!p || !p->get_net() || !net_is_connected(p->get_net())) continue;
                CDB_SGATE_ITERM* t = CDB_SGATE_NODE::create_input_term(nullptr, node, f);
                t->set_port_index(static_cast<uint16_t>(i));
                node->insert_unordered_fanin_term(t);
                record_iterm(p, t);
            }
            continue;
        }
        CDB_SGATE_ITERM* t = CDB_SGATE_NODE::create_input_term(nullptr, node, f);
        node->set_input_term(pos, t);
        if (node->get_input_port_number(t) == CDB_ILLEGAL_PORT) M2G_INTERNAL_ERROR("port_number != CDB_ILLEGAL_PORT");
        t->set_port_type(f);
        DDM_PORT* port = find_port_nocase(inst->get_module(), name);
        DDM_INST_PORT* p = port ? inst->get_inst_port_for_port(port) : nullptr;
        if (!p) {
            // A cell made on the model may lack an input of the library
            // cell: the terminal stays unconnected and reads its default.
            if (sutil_check_is_wysiwyg(inst->get_module()->get_user_name(), nullptr)) M2G_INTERNAL_ERROR("iport");
            continue;
        }
        record_iterm(p, t);
    }
    // Outputs: the terminals were made per output bit in port-map order.
    const std::vector<CDB_SGATE_OTERM*> terms = node->oterms();
    size_t k = 0;
    for (const WYS_OUTPUT_PORT& out : WYS_INFO::get_output_port_map(type)) {
        if (k >= terms.size()) break;
        std::vector<DDM_INST_PORT*> ports = inst_ports_named(inst, out.name);
        if (ports.empty()) M2G_INTERNAL_ERROR("pbus");
        for (int l = 0; l < out.width; ++l, ++k) {
            CDB_SGATE_OTERM* t = k < terms.size() ? terms[k] : nullptr;
            if (!t) M2G_INTERNAL_ERROR("wys_oterm != nullptr");
            DDM_INST_PORT* p = ports.size() == 1 ? (l == 0 ? ports[0] : nullptr)
                                                 : static_cast<size_t>(l) < ports.size() ? ports[l] : nullptr;
            if (!p) {
                // A bit the cell's module does not have: the terminal stays
                // unnamed and unconnected.
                if (ports.size() == 1) continue;
                M2G_INTERNAL_ERROR("iport");
            }
            name_oterm(t, p, node->get_instance_name(), false);
            record_oterm(p, t);
        }
    }
}

void DDM_SGATE::map_lut_terms(CDB_SGATE_NODE* node, DDM_INSTANCE* inst) {
    static const char* const data[] = {"DATAA", "DATAB", "DATAC", "DATAD", "DATAE", "DATAF"};
    for (uint32_t k = 0; k < node->num_iterms() && k < 6; ++k)
        if (DDM_PORT* port = find_port_nocase(inst->get_module(), data[k]))
            record_iterm(inst->get_inst_port_for_port(port), node->get_iterm(k));
    DDM_PORT* out = find_port_nocase(inst->get_module(), "COMBOUT");
    if (!out || node->num_oterms() != 1) M2G_INTERNAL_ERROR("the logic cell's COMBOUT");
    DDM_INST_PORT* p = inst->get_inst_port_for_port(out);
    name_oterm(node->get_oterm(0), p, node->get_instance_name(), false);
    record_oterm(p, node->get_oterm(0));
}

void DDM_SGATE::map_dynamic_atom_terms(CDB_SGATE_DYNAMIC_ATOM* node, DDM_INSTANCE* inst) {
    const CDB_ATOM_DEFINITION_PORTS* defs = CDB_ATOM_DEFINITIONS::get_port_definitions(node->get_symbol());
    if (!defs) M2G_INTERNAL_ERROR("port_defs");
    std::set<const DDM_PORT_BUS*> scanned;
    std::set<const DDM_INST_PORT*> tail;
    // Whether the inst port is one of the unconnected members at the right
    // end of its bus (walking from the right index toward the left one).
    auto in_unconnected_tail = [&](DDM_INST_PORT* p, DDM_PORT_BUS* bus) {
        if (!bus) return false;
        if (scanned.insert(bus).second) {
            const int left = bus->get_left_index(), right = bus->get_right_index();
            const int step = bus->is_upwards() ? -1 : 1;
            for (int i = right;; i += step) {
                DDM_PORT* port = (*bus)[i];
                DDM_INST_PORT* q = port ? inst->get_inst_port_for_port(port) : nullptr;
                if (!q || q->get_net()) break;
                tail.insert(q);
                if (i == left) break;
            }
        }
        return tail.count(p) != 0;
    };
    for (DDM_INST_PORT* p : inst->iter_inst_ports()) {
        DDM_PORT_BUS* bus = p->get_port()->get_bus();
        const int d = bus ? bus->get_size() : 1;
        std::string bus_name;
        unsigned offset = 0;
        m2g_get_port_bus_name(p, &bus_name, &offset);
        const CDB_ATOM_DEFINITION_PORT* in = defs->find_input_port_by_wys_name(upper(p->get_name()));
        if (!in && bus) in = defs->find_input_port_by_wys_name(upper(bus->get_name()));
        if (in) {
            if ((!in->is_variable_width() && in->get_width() < d) || (in->is_ordered() && !p->get_net()) ||
                (!p->get_net() && in_unconnected_tail(p, bus)))
                continue;
            CDB_SGATE_ITERM* t = CDB_SGATE_NODE::create_input_term(nullptr, node, in->get_port_type());
            t->set_port_type(in->get_port_type());
            t->set_port_index(static_cast<uint16_t>(offset));
            if (in->is_ordered()) node->set_ordered_input_term(static_cast<size_t>(in->get_index()) + offset, t);
            else node->insert_unordered_fanin_term(t);
            record_iterm(p, t);
        }
        const CDB_ATOM_DEFINITION_PORT* out = nullptr;
        if (!in) out = defs->find_output_port_by_wys_name(upper(p->get_name()));
        if (!out && bus) out = defs->find_output_port_by_wys_name(upper(bus->get_name()));
        if (out) {
            if (!out->is_variable_width() && out->get_width() < d) continue;
            const auto bit = static_cast<uint16_t>(out->get_width() < d ? 0 : offset);
            CDB_SGATE_OTERM* t = nullptr;
            if (out->get_width() < d) {
                t = node->add_output_term(out->get_port_type(), static_cast<uint16_t>(offset));
            } else {
                t = node->get_output_term_by_type(out->get_port_type(), bit);
                if (!t) t = node->add_output_term(out->get_port_type(), bit);
            }
            record_oterm(p, t);
        }
        if (!in && !out) M2G_INTERNAL_ERROR("aiport || aoport");
    }
    sutil_auto_generate_dynamic_atom_oterm_names(node);
}

bool DDM_SGATE::process_wysiwyg_params(DDM_INSTANCE* inst, CDB_SGATE_WYSIWYG* node) {
    if (s_atom_processing) return ramcell_post_process_atom_params(inst, node, m_namespace, m_flat_namespace);
    MIRV_FACADE_UTIL* util = MIRV_FACADE_UTIL::get_instance();
    CMP_FACADE* facade = util ? util->get_facade() : nullptr;
    if (!facade) M2G_INTERNAL_ERROR("facade");
    return cdb_sgate_check_and_process_wysiwyg_parameters(node, node->get_instance_name(), facade->get_family(),
                                                          m_namespace, m_flat_namespace, false, false);
}
