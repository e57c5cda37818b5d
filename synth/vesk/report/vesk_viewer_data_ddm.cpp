// Netlist-viewer data of the elaborated design as a design-model database
// on disk: a module per partition (its pins as ports), an instance per other
// gate node, a module per kind of primitive node, the nets between them, and
// traits for the gate-level facts the design model has no field for.
#include <filesystem>
#include <unordered_map>

#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "ddm/ddm_store.h"
#include "dsym/dsym.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "hdb/hdb.h"
#include "hut/hut.h"
#include "report/vesk_netlist_dumper.h"
#include "sgate/sgate.h"
#include "sgate/sgate_model.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"
#include "sutil/sutil_netlist.h"
#include "tarn/tarn.h"

namespace {

using STATE = VESK_RTL_STAGE::PARTITION_STATE;

// Handles to the traits the writer sets by itself, kept so that each value can be set without
// looking the trait up by name. The owner given at creation fixes which object may carry a trait:
// the sgate_type and sgate_kind names exist twice, once for modules and once for ports, and need
// separate handles.
struct VIEWER_TRAITS {
    const DDM_TRAIT* module_type;
    const DDM_TRAIT* port_type;
    const DDM_TRAIT* module_kind;
    const DDM_TRAIT* port_kind;
    const DDM_TRAIT* is_encrypted;
    const DDM_TRAIT* bus_group;
    const DDM_TRAIT* default_int;
    const DDM_TRAIT* is_inverted;
    const DDM_TRAIT* is_probeable;
};

// Registers the traits in the new database and must run before the first value is set, which the
// writer's constructor ensures. The value passed after the name is the default: -1 for the integer
// traits, so an object left alone reads -1 and not a real type or kind 0.
VIEWER_TRAITS create_viewer_traits(DDM_DB* db) {
    using O = DDM_TRAIT_OWNER;
    VIEWER_TRAITS t{};
    t.module_type = &ddm_create_trait(db, O::MODULE, "sgate_type", -1, "", "", false);
    t.port_type = &ddm_create_trait(db, O::PORT, "sgate_type", -1, "", "", false);
    t.module_kind = &ddm_create_trait(db, O::MODULE, "sgate_kind", -1, "", "", false);
    t.port_kind = &ddm_create_trait(db, O::PORT, "sgate_kind", -1, "", "", false);
    t.is_encrypted = &ddm_create_trait(db, O::MODULE, "is_encrypted", false, "", "", false);
    t.bus_group = &ddm_create_trait(db, O::PORT, "bus_group", std::string(), "", "", false);
    t.default_int = &ddm_create_trait(db, O::PORT, "default_int", -1, "", "", false);
    for (const char* name : {"ram_data_width", "ram_address_width", "ram_enable_width", "ram_data_width_b",
                             "ram_address_width_b"})
        ddm_create_trait(db, O::MODULE, name, std::string(), "", "", false);
    t.is_inverted = &ddm_create_trait(db, O::INST_PORT, "is_inverted", false, "", "", false);
    // Here the default is true, unlike is_encrypted and is_inverted; make_instances sets a value
    // on each instance it makes, so the default does not decide anything for those.
    t.is_probeable = &ddm_create_trait(db, O::INSTANCE, "is_probeable", true, "", "", false);
    return t;
}

bool is_pin(const CDB_SGATE_NODE* node) { return node->get_sgate_type() == CDB_SGATE_IO_ENUM; }
bool is_component(const CDB_SGATE_NODE* node) { return node->get_sgate_type() == CDB_SGATE_COMPONENT_ENUM; }

// Key of one terminal in m_port_names and m_oper_entries. The separator carries the direction,
// because inputs and outputs are both counted from 0: input 2 of module M is "M:2" and output 2 is
// "M#2".
std::string make_port_key(const std::string& module, bool input, unsigned index) {
    return module + (input ? ":" : "#") + std::to_string(index);
}

const char* oper_port_text(CDB_OPER_PORT_TYPE type) {
    switch (type) {
        case CDB_OPER_PORT_DATA_A: return "data_a";
        case CDB_OPER_PORT_DATA_B: return "data_b";
        case CDB_OPER_PORT_SELECT: return "select";
        case CDB_OPER_PORT_IN: return "in";
        case CDB_OPER_PORT_OUT: return "out";
        case CDB_OPER_PORT_CARRY_IN: return "carry_in";
    }
    // Reached for an entry type without a case above; several such entries on one node still
    // differ by the ordinal that oper_entry_name adds.
    return "port";
}

// The name of an operator port entry: its kind, and for a second entry of
// the same kind on the node its ordinal.
std::string oper_entry_name(const CDB_SGATE_OPERATOR& op, const CDB_SGATE_OPER_PORT_ENTRY& entry) {
    // Counts the earlier entries of the same type. The search stops by address, so the entry must
    // be an element of this very operator's list and not a copy. With entries data_a, data_b,
    // data_a the third one finds one before it and becomes "data_a_1", while the first stays
    // "data_a".
    int before = 0;
    for (const CDB_SGATE_OPER_PORT_ENTRY& e : op.port_entries()) {
        if (&e == &entry) break;
        if (e.type == entry.type) ++before;
    }
    std::string name = oper_port_text(entry.type);
    return before ? name + "_" + std::to_string(before) : name;
}

// Fills the database in three passes over the partition tree, tied together by the maps at the end
// of the class. The first makes a module for each partition and records it in m_component_modules,
// the second makes the instances and records them in m_instances, the third connects ports and
// instance ports. A pass finds its objects only through what the earlier ones recorded, so their
// order is fixed, and one writer serves one database.
class VIEWER_DB_WRITER {
public:
    VIEWER_DB_WRITER(VESK_RTL_STAGE::IMPL& impl, DDM_DB* db) : m_impl(impl), m_db(db), m_traits(create_viewer_traits(db)) {}

    // False when a pre-compiled partition stops the dump.
    bool write(TARN_PARTITION& top) {
        // Every partition needs its module before any instance is made: make_instances skips a
        // component that has no recorded module, so a child handled too late would vanish from its
        // parent without a message.
        for (TARN_PARTITION* p : top.sub_tree())
            if (!make_partition_module(*p)) return false;
        for (TARN_PARTITION* p : top.sub_tree()) make_instances(*p);
        // Nets come last because instance_port answers null for a node not yet in m_instances, and
        // its terminals would then stay unconnected.
        for (TARN_PARTITION* p : top.sub_tree()) make_nets(*p);
        return true;
    }

private:
    struct PARTITION_VIEW {
        CDB_SGATE_HIERARCHY* hierarchy;
        CDB_SGATE_NETLIST* netlist;
        CDB_SGATE_COMPONENT* component;
    };

    // Gathers what the passes need of one partition and checks it in one place, so that they can
    // use hierarchy and netlist without tests. Only component may be null, and only for the top
    // partition.
    PARTITION_VIEW view_of(TARN_PARTITION& p) {
        CDB_SGATE_LOMB_MODEL* model = m_impl.get_sgate_model_for_partition(&p);
        if (!model) VESK_INTERNAL_ERROR("model != nullptr");
        PARTITION_VIEW v{model->get_sgate_hierarchy(), model->get_sgate_netlist(),
                         m_impl.get_sgate_component_for_partition(&p)};
        if (!v.hierarchy) VESK_INTERNAL_ERROR("hierarchy != nullptr");
        if (!v.netlist) VESK_INTERNAL_ERROR("netlist != nullptr");
        // The top partition is instantiated by nobody: it may have no
        // component, and its module is then recorded without one.
        if (!v.component && !p.is_top()) VESK_INTERNAL_ERROR("component != nullptr");
        return v;
    }

    // The node's name as the viewer shows it: its path below the partition's
    // hierarchy name, else its own text, else "noname"; a temporary name gets
    // the node's number.
    std::string get_viewer_node_name(const CDB_SGATE_NODE* node, const CDB_SGATE_HIERARCHY* hierarchy) const {
        std::string name;
        if (const HDB_INSTANCE_NAME* iname = node->get_instance_name())
            name = iname->get_hierarchy_path(hierarchy->get_instance_name(), false);
        else if (node->has_string_name())
            name = node->get_string_name();
        else
            name = "noname";
        // Temporary names need not differ from each other; the number tells them apart, as in
        // "noname__57" for a temporary node 57 with neither an instance name nor a text.
        if (node->has_temporary_name()) name += "__" + std::to_string(node->get_debug_number());
        return name;
    }

    // A pin's port is made, and found again by every pass, under this one
    // name: the pin's own level (its instance name's leaf, else its text),
    // which is also the name the parent's component gives that port.
    static std::string pin_port_name(const CDB_SGATE_NODE* pin) {
        if (const HDB_INSTANCE_NAME* iname = pin->get_instance_name()) return iname->get_instance_name();
        return pin->get_string_name();
    }

    // Builds the name under which primitives share a module, so nodes with equal names get the
    // same ports. The type text loses its brackets: "AB (CD)" becomes "AB_CD", and with two inputs
    // and one output "AB_CD_2_1". The terminal counts keep gates of one type but different size
    // apart.
    static std::string get_viewer_module_name(const CDB_SGATE_NODE* node) {
        std::string name;
        const std::string type = node->get_string_type_name();
        for (size_t k = 0; k < type.size(); ++k) {
            if (type.compare(k, 2, " (") == 0) {
                name += '_';
                // Skips the bracket as well; the loop's own step then moves past it.
                ++k;
            } else if (type[k] != ')') {
                name += type[k];
            }
        }
        // A WYSIWYG node gets its own number in place of the terminal counts, so it does not share
        // a module with another node by type and size alone.
        if (node->get_sgate_type() == CDB_SGATE_WYSIWYG_ENUM) return name + "_" + std::to_string(node->get_debug_number());
        return name + "_" + std::to_string(node->num_iterms()) + "_" + std::to_string(node->num_oterms());
    }

    // Finds a free module name from the source component, or from "partition" when there is none.
    // Several partitions of one component "fifo" become "fifo", "fifo__1", "fifo__2" in tree
    // order. The answer is only free until the next module is allocated, so the caller allocates
    // at once.
    std::string partition_module_name(const HDB_INSTANCE_NAME* iname) const {
        const HDB_SOURCE_COMPONENT* source = iname ? iname->get_source_component() : nullptr;
        const std::string base = source ? source->get_name() : std::string("partition");
        if (!m_db->find_local_module(base)) return base;
        for (int idx = 1;; ++idx) {
            if (idx >= 1000000) VESK_INTERNAL_ERROR("idx < 1000000");
            const std::string name = base + "__" + std::to_string(idx);
            if (!m_db->find_local_module(name)) return name;
        }
    }

    void set_pin_port_traits(DDM_PORT* port, const CDB_SGATE_NODE* pin) {
        const HDB_INSTANCE_NAME* iname = pin->get_instance_name();
        // Only a member of a name group gets a bus_group; another pin keeps the empty default. A
        // group with an array type adds its range as declared, for example "data[7:0]", and one
        // without gives just its name.
        if (iname && iname->is_group_member()) {
            if (const HDB_INSTANCE_NAME* group = iname->get_group()) {
                std::string text = group->get_instance_name();
                if (group->has_array_type()) {
                    const HDB_RANGE range = group->get_range();
                    text += "[" + std::to_string(range.left) + ":" + std::to_string(range.right) + "]";
                }
                ddm_set_trait_value(*m_traits.bus_group, port, text);
            }
        }
        // The pin's default value is a signed three-bit field.
        const int raw = static_cast<const CDB_SGATE_IO*>(pin)->get_default_value() & 7;
        // Undoes the mask's loss of the sign: raw values 0 to 3 stand for themselves, 4 to 7 for
        // -4 to -1. A raw 5 is stored as -3 and a raw 7 as -1.
        ddm_set_trait_value(*m_traits.default_int, port, raw >= 4 ? raw - 8 : raw);
    }

    // Makes the partition's module with one port per pin, in the order of the netlist's nodes, and
    // answers false for a pre-compiled partition before anything is made for it. Modules of
    // partitions handled earlier are in the database by then, so after false the caller must
    // discard the database as a whole.
    bool make_partition_module(TARN_PARTITION& p) {
        const PARTITION_VIEW v = view_of(p);
        if (m_impl.get_partition_state(&p) == STATE::PRECOMPILED) return false;
        // The pins are collected first because the module is allocated with its port count.
        std::vector<CDB_SGATE_NODE*> pins;
        for (CDB_SGATE_NODE* node : v.netlist->nodes())
            if (node && is_pin(node)) pins.push_back(node);
        const HDB_INSTANCE_NAME* iname = v.hierarchy->get_instance_name();
        DDM_MODULE* module = DDM_MODULE::allocate(m_db, partition_module_name(iname), static_cast<int>(pins.size()),
                                                  DDM_MODULE::USER);
        // For a top partition without a component the key is null. module_of_component looks it up
        // with the same null, so the entry must be made in that case too.
        m_component_modules[v.component] = module;
        ddm_set_trait_value(*m_traits.module_type, module, static_cast<int>(CDB_SGATE_COMPONENT_ENUM));
        // Without a component there is no sub-type to record and module_kind stays at its default
        // of -1.
        if (v.component) ddm_set_trait_value(*m_traits.module_kind, module, v.component->get_sub_type());
        if (iname) ddm_set_trait_value(*m_traits.is_encrypted, module, iname->is_from_encrypted_file());
        int index = 0;
        for (CDB_SGATE_NODE* pin : pins) {
            // A pin that is neither an input nor an output pin counts as bidirectional.
            const DDM_PORT::DIR_TYPE dir = sutil_is_a_input_pin(pin)    ? DDM_PORT::INPUT
                                           : sutil_is_a_output_pin(pin) ? DDM_PORT::OUTPUT
                                                                        : DDM_PORT::BIDIR;
            DDM_PORT* port = DDM_PORT::allocate(module, pin_port_name(pin), index++, nullptr, dir);
            set_pin_port_traits(port, pin);
        }
        return true;
    }

    std::string get_viewer_port_name(const CDB_SGATE_NODE* node, const std::string& module, bool input, unsigned i,
                                     unsigned position) const {
        if (is_component(node) || node->get_sgate_type() == CDB_SGATE_OPERATOR_ENUM) {
            // Names of operator terminals come from the map, so record_operator_ports must have
            // run for this module; a terminal covered by no entry gets an empty name.
            auto it = m_port_names.find(make_port_key(module, input, i));
            return it == m_port_names.end() ? std::string() : it->second;
        }
        const int type = input ? (node->get_iterm(i) ? node->get_iterm(i)->get_port_type() : -1)
                               : (node->get_oterm(i) ? node->get_oterm(i)->get_port_type() : -1);
        // A missing terminal, or one whose type is the enumeration's end value, has no usable type
        // name and is named by place, for example "input[3]". Past this test the terminal is known
        // to exist, so the calls below need no null check.
        if (type < 0 || type == dsym_get_max_enum())
            return std::string(input ? "input[" : "output[") + std::to_string(position) + "]";
        // One port type covers all data inputs of a gate here, told apart by
        // the terminal's index: a later one carries its index in the name.
        const int index = input ? node->get_iterm(i)->get_port_index() : node->get_oterm(i)->get_port_index();
        const std::string name = dsym_enum_to_string(type, 1);
        // Index 0 keeps the bare type name, so with a type text "X" the terminals of index 0, 1
        // and 2 are "X", "X[1]" and "X[2]".
        return index == 0 ? name : name + "[" + std::to_string(index) + "]";
    }

    // Spreads each operator entry over its terminals, one name per bit. An output entry of width 4
    // that starts at terminal 2 fills the keys #2 to #5 with bits [0] to [3]. It must run before
    // the module's ports are made, as both their names and their traits are read from these maps.
    void record_operator_ports(const CDB_SGATE_OPERATOR& op, const std::string& module) {
        for (const CDB_SGATE_OPER_PORT_ENTRY& entry : op.port_entries()) {
            const std::string name = oper_entry_name(op, entry);
            for (uint32_t b = 0; b < entry.get_width(); ++b) {
                const std::string key = make_port_key(module, !entry.is_output, entry.first + b);
                m_port_names[key] = name + "[" + std::to_string(b) + "]";
                // The map holds a pointer into the operator's own entry list, so it is valid only
                // while that node and its list stay unchanged.
                m_oper_entries[key] = &entry;
            }
        }
    }

    void set_module_kind_traits(DDM_MODULE* module, const CDB_SGATE_NODE* node) {
        ddm_set_trait_value(*m_traits.module_type, module, static_cast<int>(node->get_sgate_type()));
        ddm_set_trait_value(*m_traits.module_kind, module, node->get_sub_type());
    }

    void set_port_traits(DDM_PORT* port, const CDB_SGATE_NODE* node, const std::string& module, bool input,
                         unsigned i) {
        const int type = input ? node->get_iterm(i)->get_port_type() : node->get_oterm(i)->get_port_type();
        const int index = input ? node->get_iterm(i)->get_port_index() : node->get_oterm(i)->get_port_index();
        // The type is set for each port of a primitive, while port_kind below has a meaning that
        // depends on the gate type and stays -1 for gates without a case.
        ddm_set_trait_value(*m_traits.port_type, port, type);
        switch (node->get_sgate_type()) {
            case CDB_SGATE_OPERATOR_ENUM: {
                // The entry found belongs to this same node, since its ports were recorded just
                // before the module was made; oper_entry_name relies on that when it compares
                // addresses.
                auto it = m_oper_entries.find(make_port_key(module, input, i));
                if (it == m_oper_entries.end()) break;
                ddm_set_trait_value(*m_traits.port_kind, port, static_cast<int>(it->second->type));
                const std::string name = oper_entry_name(static_cast<const CDB_SGATE_OPERATOR&>(*node), *it->second);
                // The bus text runs upwards from 0 to match the bit names of
                // record_operator_ports: data_a of width 8 gives "data_a[0:7]", and a single bit
                // gives "[0:0]".
                ddm_set_trait_value(*m_traits.bus_group, port,
                                    name + "[0:" + std::to_string(it->second->get_width() - 1) + "]");
                break;
            }
            case CDB_SGATE_DFF_ENUM:
            case CDB_SGATE_IO_BUF_ENUM:
            case CDB_SGATE_RAM_ENUM:
            case CDB_SGATE_MUX_ENUM:
            // For these gates the terminal's index is what tells the ports' roles apart, so it is
            // stored as the kind.
            case CDB_SGATE_LATCH_ENUM: ddm_set_trait_value(*m_traits.port_kind, port, index); break;
            default: break;
        }
    }

    // Returns the module shared by all nodes of this viewer name and makes it from the first such
    // node. Its ports are the inputs in order, then the outputs; get_output_port_index and
    // set_inverted_traits count on this layout, so a change here must be made there too.
    DDM_MODULE* get_or_create_primitive_module(const CDB_SGATE_NODE* node) {
        if (is_component(node) || is_pin(node))
            VESK_INTERNAL_ERROR("node->get_sgate_type() != CDB_SGATE_COMPONENT_ENUM && !sutil_is_a_pin(node)");
        const std::string name = get_viewer_module_name(node);
        // A known module is returned untouched, so its port names and traits stay those of the
        // node that created it.
        if (DDM_MODULE* known = m_db->find_local_module(name)) return known;
        if (node->get_sgate_type() == CDB_SGATE_OPERATOR_ENUM)
            record_operator_ports(static_cast<const CDB_SGATE_OPERATOR&>(*node), name);
        const unsigned n_in = node->num_iterms(), n_out = node->num_oterms();
        DDM_MODULE* module = DDM_MODULE::allocate(m_db, name, static_cast<int>(n_in + n_out), DDM_MODULE::USER);
        set_module_kind_traits(module, node);
        for (unsigned i = 0; i < n_in; ++i) {
            DDM_PORT* port = DDM_PORT::allocate(module, get_viewer_port_name(node, name, true, i, i), static_cast<int>(i),
                                                nullptr, DDM_PORT::INPUT);
            set_port_traits(port, node, name, true, i);
        }
        for (unsigned o = 0; o < n_out; ++o) {
            DDM_PORT* port = DDM_PORT::allocate(module, get_viewer_port_name(node, name, false, o, o),
                                                static_cast<int>(n_in + o), nullptr, DDM_PORT::OUTPUT);
            set_port_traits(port, node, name, false, o);
        }
        return module;
    }

    // The names of a child partition's ports by the component's terminals,
    // once per child module.
    void record_component_ports(const CDB_SGATE_COMPONENT& component, const DDM_MODULE* child) {
        const std::string& module = child->get_name();
        // A terminal 0 in either direction shows that the module's names are already recorded by
        // an earlier instance. Both directions are tested because a component may have only inputs
        // or only outputs.
        if (m_port_names.count(make_port_key(module, true, 0)) || m_port_names.count(make_port_key(module, false, 0)))
            return;
        std::string previous;
        int k = 0;
        for (const CDB_SGATE_COMP_PORT_ENTRY& entry : component.port_entries()) {
            std::string name;
            // With a declared prototype the entry's name is already the full port name. Otherwise
            // the bit index is rebuilt by counting neighbouring entries of equal name: d, d, q
            // become "d[0]", "d[1]", "q[0]". An entry without a name uses its position as the
            // base, such as "4[0]". The count restarts whenever the base changes, so the bits of a
            // bus must stand next to each other.
            if (component.is_port_prototype_known()) {
                name = entry.get_name();
            } else {
                const std::string base = entry.get_name().empty() ? std::to_string(entry.position) : entry.get_name();
                k = base == previous ? k + 1 : 0;
                previous = base;
                name = base + "[" + std::to_string(k) + "]";
            }
            // Terminals are keyed by their position on the component.
            if (entry.input_port)
                m_port_names[make_port_key(module, true, component.get_input_port_number(entry.input_port))] = name;
            // An entry with both terminals is recorded under both keys with one name, so both lead
            // to the same port of the child.
            if (entry.output_port)
                m_port_names[make_port_key(module, false, component.get_output_port_number(entry.output_port))] = name;
        }
    }

    // The index of the instance port a terminal stands for; -1 for a node
    // that has no instance (a component of no partition of the dump).
    // A primitive's ports are its terminals in order (the terminals' port
    // indices count within one port type here, so the position is used).
    int get_input_port_index(const CDB_SGATE_ITERM* term) const {
        const CDB_SGATE_NODE* node = term->get_owner();
        if (!is_component(node)) return node->get_input_port_number(term);
        return component_port_index(node, true, node->get_input_port_number(term));
    }

    int get_output_port_index(const CDB_SGATE_OTERM* term) const {
        const CDB_SGATE_NODE* node = term->get_owner();
        // Shifts the output number past the inputs, as the primitive's module lays out its ports:
        // output 1 of a gate with three inputs is port 4.
        if (!is_component(node)) return static_cast<int>(node->num_iterms()) + node->get_output_port_number(term);
        return component_port_index(node, false, node->get_output_port_number(term));
    }

    // Goes from component to child module, from terminal to recorded name, and from name to the
    // child's port. The detour is needed because the child's ports are numbered in the order of
    // its pins, which need not be the order of the component's terminals. A gap at any step gives
    // -1, which instance_port turns into null.
    int component_port_index(const CDB_SGATE_NODE* node, bool input, unsigned index) const {
        auto module = m_component_modules.find(static_cast<const CDB_SGATE_COMPONENT*>(node));
        if (module == m_component_modules.end()) return -1;
        auto it = m_port_names.find(make_port_key(module->second->get_name(), input, index));
        const DDM_PORT* port = it == m_port_names.end() ? nullptr : module->second->find_port(it->second);
        return port ? port->get_index() : -1;
    }

    // Unlike component_port_index, which accepts a component without a module, this treats it as
    // an internal error: the first pass has recorded one for every partition of the tree.
    DDM_MODULE* module_of_component(const CDB_SGATE_NODE* node) const {
        auto it = m_component_modules.find(static_cast<const CDB_SGATE_COMPONENT*>(node));
        if (it == m_component_modules.end()) VESK_INTERNAL_ERROR("the component's module is recorded");
        return it->second;
    }

    void set_inverted_traits(DDM_INSTANCE* inst, const CDB_SGATE_NODE* node) {
        if (!is_component(node)) {
            // One counter runs through inputs and then outputs, which is exactly the port order of
            // a primitive's module.
            unsigned k = 0;
            for (CDB_SGATE_ITERM* t : node->iterms())
                ddm_set_trait_value(*m_traits.is_inverted, inst->get_inst_port_by_index(k++), t->is_inverted());
            for (CDB_SGATE_OTERM* t : node->oterms())
                ddm_set_trait_value(*m_traits.is_inverted, inst->get_inst_port_by_index(k++), t->is_inverted());
            return;
        }
        const auto& component = static_cast<const CDB_SGATE_COMPONENT&>(*node);
        for (const CDB_SGATE_COMP_PORT_ENTRY& entry : component.port_entries()) {
            // The key must be formed as in record_component_ports, which has to run first for this
            // child; the input terminal is preferred when the entry has both.
            const std::string key =
                entry.input_port
                    ? make_port_key(inst->get_module()->get_name(), true, component.get_input_port_number(entry.input_port))
                    : make_port_key(inst->get_module()->get_name(), false,
                                    entry.output_port ? component.get_output_port_number(entry.output_port) : 0);
            auto it = m_port_names.find(key);
            const DDM_PORT* port = it == m_port_names.end() ? nullptr : inst->get_module()->find_port(it->second);
            // A port the child's pins do not have (an entry of a component
            // whose ports are not declared) carries no trait.
            if (!port) {
                vesk_debug_msg(2, "No port %s on viewer module %s", entry.get_name().c_str(),
                               inst->get_module()->get_name().c_str());
                continue;
            }
            // Two terminals of one entry share a single instance port, which can hold only one
            // inversion flag, so they have to agree.
            if (entry.input_port && entry.output_port &&
                entry.input_port->is_inverted() != entry.output_port->is_inverted())
                VESK_INTERNAL_ERROR("!(*piter)->input_port || !(*piter)->output_port || "
                                    "!((*piter)->input_port->is_inverted() ^ (*piter)->output_port->is_inverted())");
            const bool inverted = entry.input_port ? entry.input_port->is_inverted() : entry.output_port->is_inverted();
            ddm_set_trait_value(*m_traits.is_inverted, inst->get_inst_port_by_index(port->get_index()), inverted);
        }
    }

    // Makes an instance in the partition's module for each node that is not a pin; pins are
    // already ports of that module. m_instances gets the node as its key, and a node skipped here
    // has no entry, so make_nets passes over its terminals.
    void make_instances(TARN_PARTITION& p) {
        const PARTITION_VIEW v = view_of(p);
        DDM_MODULE* parent = module_of_component(v.component);
        for (CDB_SGATE_NODE* node : v.netlist->nodes()) {
            if (!node || is_pin(node)) continue;
            DDM_MODULE* master = nullptr;
            if (is_component(node)) {
                auto it = m_component_modules.find(static_cast<const CDB_SGATE_COMPONENT*>(node));
                // A component that stands for no partition of the dump (a
                // black box) is a primitive of its own kind.
                if (it == m_component_modules.end()) continue;
                master = it->second;
                // Needed before set_inverted_traits below and before the net pass, since both find
                // a child's ports through these names.
                record_component_ports(static_cast<const CDB_SGATE_COMPONENT&>(*node), master);
            } else {
                master = get_or_create_primitive_module(node);
            }
            DDM_INSTANCE* inst = DDM_INSTANCE::allocate(parent, master, get_viewer_node_name(node, v.hierarchy));
            m_instances[node] = inst;
            ddm_set_trait_value(*m_traits.is_probeable, inst, HUT_UTIL::iname_has_src_location(node->get_instance_name()));
            set_inverted_traits(inst, node);
        }
    }

    DDM_INST_PORT* instance_port(const CDB_SGATE_NODE* node, int index) const {
        auto it = m_instances.find(node);
        // The negative index has to be caught before the cast, which would turn -1 into a huge
        // unsigned index.
        if (it == m_instances.end() || index < 0) return nullptr;
        return it->second->get_inst_port_by_index(static_cast<uint32_t>(index));
    }

    // Connects one partition in a single walk over its nodes: constant inputs go to a shared
    // supply net, and each output terminal is joined with its fanouts. Where a port already has a
    // net, that net is taken over and not replaced, so a port reached from more than one side ends
    // on one net.
    void make_nets(TARN_PARTITION& p) {
        const PARTITION_VIEW v = view_of(p);
        DDM_MODULE* module = module_of_component(v.component);
        DDM_NET* vdd = nullptr;
        DDM_NET* gnd = nullptr;
        int counter = 0;
        auto constant_net = [&](bool high) {
            // The reference picks the variable to fill, so each supply net is made on first use
            // and then shared within this partition; a partition without constants gets neither.
            DDM_NET*& net = high ? vdd : gnd;
            if (!net) net = DDM_NET::allocate(module, high ? "vdd" : "gnd", false);
            return net;
        };
        for (CDB_SGATE_NODE* node : v.netlist->nodes()) {
            if (!node) continue;
            for (CDB_SGATE_ITERM* in : node->iterms()) {
                if (!in->is_vcc_or_gnd()) continue;
                if (is_pin(node)) {
                    DDM_PORT* port = module->find_port(pin_port_name(node));
                    if (!port) continue;
                    // A constant input is the first thing that may connect this port; a net
                    // already present would mean two sources for it.
                    if (port->get_net() != nullptr) VESK_INTERNAL_ERROR("port->get_net() == nullptr");
                    port->connect(constant_net(in->is_vcc()));
                } else if (DDM_INST_PORT* ip = instance_port(node, get_input_port_index(in))) {
                    if (ip->get_net() != nullptr) VESK_INTERNAL_ERROR("inst_port->get_net() == nullptr");
                    ip->connect(constant_net(in->is_vcc()));
                }
            }
            // For each output terminal the ports are gathered first and connected only after all
            // fanouts are seen, because a later fanout may bring the net that the earlier ones
            // must join.
            for (CDB_SGATE_OTERM* out : node->oterms()) {
                DDM_NET* net = nullptr;
                std::vector<DDM_PORT*> ports;
                std::vector<DDM_INST_PORT*> iports;
                const CDB_SGATE_NODE* first_pin = nullptr;
                if (is_pin(node)) {
                    // A driving pin gives the net its name ahead of any load.
                    first_pin = node;
                    if (DDM_PORT* port = module->find_port(pin_port_name(node))) {
                        net = port->get_net();
                        if (!net) ports.push_back(port);
                    }
                } else if (DDM_INST_PORT* ip = instance_port(node, get_output_port_index(out))) {
                    net = ip->get_net();
                    if (!net) iports.push_back(ip);
                }
                for (CDB_SGATE_ITERM* fan : out->fanouts()) {
                    const CDB_SGATE_NODE* load = fan->get_owner();
                    if (is_pin(load)) {
                        if (!first_pin) first_pin = load;
                        DDM_PORT* port = module->find_port(pin_port_name(load));
                        if (!port) continue;
                        if (port->get_net() && net && port->get_net() != net) {
                            // The driver side and this load already lie on different nets, which
                            // are therefore one signal. The merge is called on the load's net, and
                            // the next step goes on with that net.
                            port->get_net()->merge(net);
                        }
                        if (port->get_net()) net = port->get_net();
                        ports.push_back(port);
                    } else if (DDM_INST_PORT* ip = instance_port(load, get_input_port_index(fan))) {
                        // Only module ports may bring two nets together; an instance port that is
                        // already on another net is an internal error.
                        if (ip->get_net() && net && ip->get_net() != net)
                            VESK_INTERNAL_ERROR("!net || inst_port->get_net() == net");
                        if (ip->get_net()) net = ip->get_net();
                        iports.push_back(ip);
                    }
                }
                // No end had a net, so a new one is made, even for an output without loads. It
                // takes the full path of the first pin involved, or else a running name such as
                // "_net0"; the counter starts again for each partition and moves only when such a
                // name is used.
                if (!net)
                    net = DDM_NET::allocate(module, first_pin ? first_pin->get_string_hpath()
                                                              : "_net" + std::to_string(counter++),
                                            false);
                // Ports that already had a net are left out, as they are on this net by now.
                for (DDM_PORT* port : ports)
                    if (!port->get_net()) port->connect(net);
                for (DDM_INST_PORT* ip : iports)
                    if (!ip->get_net()) ip->connect(net);
            }
        }
    }

    VESK_RTL_STAGE::IMPL& m_impl;
    DDM_DB* m_db;
    VIEWER_TRAITS m_traits;
    // Holds one entry per partition of the tree, with the null key for a top partition without a
    // component; a component missing here is treated as a black box.
    std::unordered_map<const CDB_SGATE_COMPONENT*, DDM_MODULE*> m_component_modules;
    std::unordered_map<std::string, std::string> m_port_names;
    std::unordered_map<std::string, const CDB_SGATE_OPER_PORT_ENTRY*> m_oper_entries;
    std::unordered_map<const CDB_SGATE_NODE*, DDM_INSTANCE*> m_instances;
};

}  // namespace

// The design database folder. The host names the project folder to the
// design (TARN_ROOT) but not to the general utility library, whose default
// folder then lies below the working folder: the design's project folder
// is taken instead, unless a database folder was set.
std::string vesk_viewer_ddm_path() {
    std::string dir = gen_get_db_dir_path();
    const std::string& project = TARN_ROOT::get().get_project_dir();
    // Only the untouched default folder is replaced. The comparison is on the text, so a folder
    // set by hand to anything else is kept, and so is the default when the design names no project
    // folder.
    if (!project.empty() && dir == gen_get_project_dir_path() + "tv_db/")
        dir = (std::filesystem::path(project) / "tv_db").string();
    std::string full = FIO_PATH(dir).fullpath();
    // The file name is appended as text and needs the separator: a project folder /p leads to
    // /p/tv_db/db.
    if (!full.empty() && full.back() != '/') full += '/';
    return full + "db";
}

// Writes the viewer database for the current design, and quietly does nothing without a stage, a
// design or a top partition, or with the skip switch on. The database is filled in memory first
// and saved only when the whole tree went through; a failed save posts a warning and does not stop
// the flow.
void VESK_NETLIST_DUMPER::before_uniquify_ddm() {
    if (get_stage() == nullptr || cfg_is_on("vesk_skip_dump_netlist_for_rtlv", false)) return;
    TARN_DESIGN* design = get_stage()->get_current_design();
    TARN_PARTITION* top = design ? design->get_top_partition() : nullptr;
    if (top == nullptr) return;
    GEN_PROFILER profile(VESK_COMPONENT_TAG, "VESK_NETLIST_DUMPER::before_uniquify_ddm");
    const std::string name = vesk_viewer_ddm_path();
    std::unique_ptr<DDM_DB> db(DDM_DB::create(name, DDM_DB::USER));
    VIEWER_DB_WRITER writer(*get_stage()->get_impl(), db.get());
    if (!writer.write(*top)) {
        // The half-filled database is dropped, and what is stored under the same name goes too, so
        // the viewer finds no data that does not belong to this design.
        db->close();
        ddm_remove_saved_db(name);
        vesk_debug_msg(2, "%s", "VESK: Skip DDM out for designs containing pre-compiled partitions");
        return;
    }
    std::string error;
    std::error_code ec;
    // The error code form keeps a failure from throwing; a folder that could not be made then
    // shows up as a failed save below.
    std::filesystem::create_directories(std::filesystem::path(name).parent_path(), ec);
    if (!ddm_save_db(*db, name, &error)) {
        MSG_W w;
        w.fill("The netlist viewer database %1!s! is not written: %2!s!/WVESK_VIEWER_DB", name, error);
        w.post();
    }
    db->close();
}
