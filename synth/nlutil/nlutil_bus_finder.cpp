/*
 * Recovers bus structure by walking backwards from known buses to whatever drives them.
 * nlutil_find_buses fills a work list with groups taken from existing buses and from the bus pins
 * of instances, then calls create on each entry in turn. Ports and instance pins lead to a net
 * bus, nets to a bus of their driver instances, and instances to groups of their data input pins,
 * which join the end of the same list. Each group passes through make_smallest_bus, which drops
 * duplicates and refuses fewer than two members. Objects that already sit in a bus end their
 * branch of the search.
 */
#include "nlutil_bus_finder.h"

#include <cstdlib>
#include <functional>
#include <unordered_set>

#include "cfg/cfg.h"
#include "gen/gen.h"
#include "nlutil_check.h"
#include "synth_nlutil.h"
#include "synth_nlutil_helper_sys.h"

namespace {
constexpr const char* k_src = "synth/nlutil/nlutil_bus_finder";
#define CHECK(cond) NLUTIL_CHECK_AT(cond, k_src)

std::string name_of(const DDM_NET* n) { return n->get_name(DDM_NAME_STYLE()); }
std::string name_of(const DDM_INSTANCE* i) { return i->get_name(DDM_NAME_STYLE()); }
std::string name_of(const DDM_PORT* p) { return p->get_name(DDM_NAME_STYLE()); }
std::string name_of(const DDM_INST_PORT* p) { return p->get_name(DDM_NAME_STYLE()); }

// Decides which instances may form a new instance bus. Each type accepted here also needs a case
// in data_input_positions, whose default is an internal error.
bool is_bus_candidate_primitive(const DDM_INSTANCE* inst) {
    const DDM_MODULE* m = inst->get_module();
    if (m->is_hierarchy() || m->is_atom()) return false;
    switch (gtn_get_sgate_type(m)) {
    case CDB_SGATE_BUFFER_ENUM:
    case CDB_SGATE_COMB_ENUM:
    case CDB_SGATE_DFF_ENUM:
    case CDB_SGATE_IO_BUF_ENUM:
    case CDB_SGATE_MUX_ENUM:
    case CDB_SGATE_LATCH_ENUM: return true;
    case CDB_SGATE_OPERATOR_ENUM: {
        // Of the operators only multiplexers and selectors qualify.
        CDB_OPER_TYPE t = nlutil_get_oper_type(m);
        return t == CDB_OPER_MUX || t == CDB_OPER_SELECTOR;
    }
    default: return false;
    }
}

bool is_compatible(const DDM_INSTANCE* first, const DDM_INSTANCE* other) {
    // The modules must be the same object, not merely of the same type. That is why pin positions
    // worked out for the first instance also hold for the others.
    if (first->get_module() != other->get_module()) return false;
    const DDM_MODULE* m = other->get_module();
    // Grouping handles one output per primitive, so a library cell with two or more stops with an
    // internal error instead of being grouped wrongly.
    if (dms_get_lib_manager()->is_lib_cell(m) && !m->is_atom() && gtn_get_prim_num_outputs(m) >= 2)
        MSG_INTERNAL_ERROR::report("Not handling multi-output primitives yet", "NLUTIL", k_src, __LINE__);
    return true;
}

// Gives the port indexes whose drivers are worth following. They are absolute, counted from the
// index of the primitive's first input, so a flip-flop whose first input is 1 yields 1 and 6.
std::vector<int> data_input_positions(const DDM_MODULE* m) {
    int first = gtn_get_prim_input_index(m, 0);
    std::vector<int> out;
    switch (gtn_get_sgate_type(m)) {
    case CDB_SGATE_BUFFER_ENUM:
    case CDB_SGATE_COMB_ENUM: {
        // Buffers and combinational cells have no fixed input count, so it is read from the
        // module, and every input is followed.
        int n = nlutil_get_module_int_property(m, "GTN:LIB:num_inputs");
        for (int k = 0; k < n; ++k) out.push_back(first + k);
        break;
    }
    case CDB_SGATE_DFF_ENUM: out = {first, first + 5}; break;
    case CDB_SGATE_IO_BUF_ENUM:
    case CDB_SGATE_LATCH_ENUM: out = {first}; break;
    // Only the first two inputs are followed; any input after them is left out.
    case CDB_SGATE_MUX_ENUM: out = {first, first + 1}; break;
    case CDB_SGATE_OPERATOR_ENUM: {
        CDB_OPER_TYPE oper_type = nlutil_get_oper_type(m);
        CHECK(oper_type == CDB_OPER_SELECTOR || oper_type == CDB_OPER_MUX);
        // An operator without a bus named "data" gives an empty list, and the search ends there.
        // Unused bus positions are skipped.
        if (DDM_PORT_BUS* data = m->find_port_bus("data"))
            for (DDM_PORT* p : data->members())
                if (p) out.push_back(p->get_index());
        break;
    }
    default: MSG_INTERNAL_ERROR::report("Unexpected sgate type", "NLUTIL", k_src, __LINE__);
    }
    return out;
}

// The vector is passed on by reference and may come back with duplicates cleared or members
// compacted.
template <typename T>
void append_if_made(std::vector<T*>& objects, int left, int right, std::vector<std::unique_ptr<NLUTIL_BUS>>& out) {
    if (auto bus = make_smallest_bus(objects, left, right)) out.push_back(std::move(bus));
}

// One group per combination of the outer dimensions; the innermost
// dimension gives the members and the group's bounds.
template <typename BUS, typename GET, typename OFFER>
void for_each_group(const BUS* bus, GET get, OFFER offer) {
    const auto& dims = bus->get_dimensions();
    if (dims.empty()) return;
    // One index vector serves the whole recursion: each level writes its own entry, so the outer
    // entries are already set when the innermost level reads members.
    std::vector<int> index(dims.size());
    std::function<void(size_t)> walk = [&](size_t cur) {
        CHECK(dims.size() >= cur + 1);
        const DDM_BUS_DIMENSION& d = dims[cur];
        // Bounds may run either way: 7:0 steps by -1 and 0:7 by 1.
        int step = d.right < d.left ? -1 : 1;
        if (cur + 1 < dims.size()) {
            // The end test follows the body, so the right bound is visited too. The same loop thus
            // serves both directions, and a one-wide dimension runs once.
            for (int i = d.left;; i += step) {
                index[cur] = i;
                walk(cur + 1);
                if (i == d.right) break;
            }
            return;
        }
        using T = std::remove_pointer_t<decltype(get(index))>;
        std::vector<T*> members;
        for (int i = d.left;; i += step) {
            index[cur] = i;
            members.push_back(get(index));
            if (i == d.right) break;
        }
        // For a bus of [1:0][7:0] this is reached twice, each time with eight members and the
        // bounds 7 and 0. Unused positions arrive as null.
        offer(members, d.left, d.right);
    };
    walk(0);
}
}  // namespace

// ---------------------------------------------------------------------------
// Candidate making and grouped buses

template <typename T>
std::unique_ptr<NLUTIL_BUS_IMPL<T>> make_smallest_bus(std::vector<T*>& objects, int left_index, int right_index) {
    std::unordered_set<T*> seen;
    int num_remaining = 0;
    // A repeated object is cleared in place and its first position is kept, so {a, b, a, null}
    // becomes {a, b, null, null} with two remaining. The caller's vector is changed.
    for (T*& o : objects) {
        if (!o) continue;
        if (!seen.insert(o).second) o = nullptr;
        else ++num_remaining;
    }
    bool smallest = cfg_is_on("nlutil_make_smallest_bus", true);
    // One distinct object is not a bus, so callers must be ready for a null result.
    if (num_remaining < 2) return nullptr;
    int width = static_cast<int>(objects.size());
    // With the switch on, any gap causes compaction. With it off, only groups wider than four and
    // less than half full are compacted: at width 8, three members are, but four keep their gaps.
    if (num_remaining < width && (smallest || (width > 4 && num_remaining < width / 2))) {
        std::vector<T*> compact;
        for (T* o : objects)
            if (o) compact.push_back(o);
        objects.swap(compact);
        CHECK(objects.size() == static_cast<size_t>(num_remaining));
        // Renumbering starts at 0 and keeps the direction: three members left from 7:0 become 2:0,
        // and from 0:7 they become 0:2.
        if (left_index < right_index) {
            left_index = 0;
            right_index = num_remaining - 1;
        } else {
            left_index = num_remaining - 1;
            right_index = 0;
        }
    }
    return std::make_unique<NLUTIL_BUS_IMPL<T>>(left_index, right_index, objects);
}

// The template is defined in this source, so sources that see only its declaration need these four
// instantiations to link.
template std::unique_ptr<NLUTIL_BUS_IMPL<DDM_PORT>> make_smallest_bus(std::vector<DDM_PORT*>&, int, int);
template std::unique_ptr<NLUTIL_BUS_IMPL<DDM_NET>> make_smallest_bus(std::vector<DDM_NET*>&, int, int);
template std::unique_ptr<NLUTIL_BUS_IMPL<DDM_INST_PORT>> make_smallest_bus(std::vector<DDM_INST_PORT*>&, int, int);
template std::unique_ptr<NLUTIL_BUS_IMPL<DDM_INSTANCE>> make_smallest_bus(std::vector<DDM_INSTANCE*>&, int, int);

namespace {
template <typename BUS, typename T, typename SET>
BUS* create_grouped(DDM_MODULE* module, T* first, const std::vector<T*>& objects, int left, int right, SET set) {
    // Bounds and vector must agree, gaps included: 7:0 needs eight entries. Callers meet this by
    // passing the bounds and objects of the same candidate.
    if (objects.size() != static_cast<size_t>(std::abs(left - right) + 1))
        MSG_INTERNAL_ERROR::report("objects.size() == std::abs(left_index - right_index) + 1", "NLUTIL", k_src,
                                   __LINE__);
    // The new bus takes its name, and its source location if there is one, from the first object.
    std::string name = first->get_name(DDM_NAME_STYLE());
    BUS* bus = BUS::allocate(module, name, left, right, false);
    DDM_SRC_LOCATION loc = first->get_src_location();
    if (!loc.file.empty()) bus->set_src_location(loc);
    // Marks the bus as made by grouping, to tell it from a declared one.
    bus->set_property("GTN:APP:is_grouped_bus", true);
    int step = left < right ? 1 : -1;
    int index = left;
    int placed = 0;
    for (T* o : objects) {
        if (o) {
            set(bus, index, o);
            ++placed;
        }
        // The index moves on for gaps as well, so {a, null, b} at 2:0 puts a at 2 and b at 0.
        index += step;
    }
    if (nlutil_debug_msg_enabled(3)) {
        std::string text = nlutil_safe_format(
            "Module {}: creating bus {}[{}:{}] first object {}. Elements {} out of {} ({}%)",
            module->get_name(DDM_NAME_STYLE()), bus->get_name(), left, right, name, placed, objects.size(),
            static_cast<float>(placed) * 100.0f / static_cast<float>(objects.size()));
        nlutil_debug_msg(3, "%s", text.c_str());
    }
    return bus;
}
}  // namespace

DDM_NET_BUS* create_grouped_bus(DDM_MODULE* module, DDM_NET* first, const std::vector<DDM_NET*>& objects,
                                int left_index, int right_index) {
    return create_grouped<DDM_NET_BUS>(module, first, objects, left_index, right_index,
                                       [](DDM_NET_BUS* b, int i, DDM_NET* n) { b->set_net(i, n); });
}

DDM_INSTANCE_BUS* create_grouped_bus(DDM_MODULE* module, DDM_INSTANCE* first,
                                     const std::vector<DDM_INSTANCE*>& objects, int left_index, int right_index) {
    return create_grouped<DDM_INSTANCE_BUS>(module, first, objects, left_index, right_index,
                                            [](DDM_INSTANCE_BUS* b, int i, DDM_INSTANCE* x) { b->set_instance(i, x); });
}

// ---------------------------------------------------------------------------
// Search steps

// Net candidate: the instances that drive its bits become an instance bus.
template <>
int NLUTIL_BUS_IMPL<DDM_NET>::create(DDM_MODULE* module, std::vector<std::unique_ptr<NLUTIL_BUS>>& out) {
    // Drivers are kept at the positions of their nets, so the new instance bus follows the bit
    // order of the net bus.
    std::vector<DDM_INSTANCE*> drivers(objects.size(), nullptr);
    DDM_INSTANCE* first = nullptr;
    bool announced = false;
    for (size_t pos = 0; pos < objects.size(); ++pos) {
        DDM_NET* net = objects[pos];
        if (!net) continue;
        if (!announced) {
            announced = true;
            if (nlutil_debug_msg_enabled(3)) {
                std::string text = nlutil_safe_format("Searching for driver buses for net {} in bus {}",
                                                      name_of(net), net->get_bus() ? net->get_bus()->get_name() : "");
                nlutil_debug_msg(3, "%s", text.c_str());
            }
        }
        // Constant bits have no driver to group. They leave a gap but do not spoil the rest of the
        // group.
        if (net->is_power() || net->is_ground()) continue;
        DDM_INSTANCE* driver = nullptr;
        for (DDM_INST_PORT* p : net->inst_ports()) {
            // Outputs of hierarchical instances are passed over, so a net driven only by one ends
            // as having no driver.
            if (!p->is_output() || p->get_inst()->get_module()->is_hierarchy()) continue;
            // Two drivers on one net make the choice ambiguous, and the whole group is given up,
            // not just this bit.
            if (driver) return 0;
            driver = p->get_inst();
        }
        if (!driver) return 0;
        // Existing buses and instances declared by the user are left as they are. One such driver
        // is enough to drop the group.
        if (driver->get_bus() || nlutil_is_user_declared(driver) || !is_bus_candidate_primitive(driver)) return 0;
        if (first && !is_compatible(first, driver)) return 0;
        if (!first) first = driver;
        drivers[pos] = driver;
    }
    if (!first) return 0;
    // An instance that drives several of the nets counts once, so a group with a single distinct
    // driver yields nothing.
    auto candidate = make_smallest_bus(drivers, left_index, right_index);
    if (!candidate) return 0;
    create_grouped_bus(module, first, candidate->objects, candidate->left_index, candidate->right_index);
    // The bus object now exists in the module; the candidate is queued as well, so that the inputs
    // of these instances are searched next.
    out.push_back(std::move(candidate));
    return 1;
}

// Instance candidate: each data input position gives an inst-port group.
template <>
int NLUTIL_BUS_IMPL<DDM_INSTANCE>::create(DDM_MODULE*, std::vector<std::unique_ptr<NLUTIL_BUS>>& out) {
    DDM_INSTANCE* first_inst = nullptr;
    for (DDM_INSTANCE* i : objects)
        if (i) {
            first_inst = i;
            break;
        }
    // Holds for groups from make_smallest_bus, which keeps at least two objects.
    CHECK(first_inst);
    if (nlutil_debug_msg_enabled(3)) {
        std::string text = nlutil_safe_format("Searching for driver inst port buses for instance {} in bus {}",
                                              name_of(first_inst),
                                              first_inst->get_bus() ? first_inst->get_bus()->get_name() : "");
        nlutil_debug_msg(3, "%s", text.c_str());
    }
    // Positions come from the first instance alone; all members share its module, so they fit the
    // others too.
    for (int position : data_input_positions(first_inst->get_module())) {
        std::vector<DDM_INST_PORT*> iports;
        for (DDM_INSTANCE* i : objects)
            iports.push_back(i ? i->get_inst_port_by_index(static_cast<uint32_t>(position)) : nullptr);
        append_if_made(iports, left_index, right_index, out);
    }
    // Zero because no bus object was made: the pin groups are only new candidates, and the return
    // value counts created buses.
    return 0;
}

namespace {
// Inst-port and port candidates: the nets on them become a net bus.
template <typename T>
int create_net_search(NLUTIL_BUS_IMPL<T>& self, DDM_MODULE* module, std::vector<std::unique_ptr<NLUTIL_BUS>>& out) {
    std::vector<DDM_NET*> nets(self.objects.size(), nullptr);
    DDM_NET* first = nullptr;
    bool announced = false;
    for (size_t pos = 0; pos < self.objects.size(); ++pos) {
        T* member = self.objects[pos];
        if (!member) continue;
        if (!announced) {
            announced = true;
            if (nlutil_debug_msg_enabled(3)) {
                std::string text = nlutil_safe_format("Searching for driver buses for {}", name_of(member));
                nlutil_debug_msg(3, "%s", text.c_str());
            }
        }
        DDM_NET* net = member->get_net();
        // Open pins and constant bits become gaps, and the search goes on with the other members.
        if (!net || net->is_power() || net->is_ground()) continue;
        // A net that already belongs to a bus drops the group. Net buses of the module are
        // starting candidates themselves, so their drivers are still searched.
        if (net->get_bus()) return 0;
        nets[pos] = net;
        if (!first) first = net;
    }
    if (!first) return 0;
    // Several pins on one net collapse to a single entry, so a shared control signal does not
    // become a bus.
    auto candidate = make_smallest_bus(nets, self.left_index, self.right_index);
    if (!candidate) return 0;
    create_grouped_bus(module, first, candidate->objects, candidate->left_index, candidate->right_index);
    out.push_back(std::move(candidate));
    return 1;
}
}  // namespace

template <>
int NLUTIL_BUS_IMPL<DDM_INST_PORT>::create(DDM_MODULE* module, std::vector<std::unique_ptr<NLUTIL_BUS>>& out) {
    return create_net_search(*this, module, out);
}

template <>
int NLUTIL_BUS_IMPL<DDM_PORT>::create(DDM_MODULE* module, std::vector<std::unique_ptr<NLUTIL_BUS>>& out) {
    return create_net_search(*this, module, out);
}

// ---------------------------------------------------------------------------
// The run

namespace {
void add_instance_port_buses(const DDM_INSTANCE* inst, const DDM_MODULE* m, bool only_sel,
                             std::vector<std::unique_ptr<NLUTIL_BUS>>& list) {
    for (DDM_PORT_BUS* bus : m->iter_port_buses()) {
        // Either the bus named "sel" alone is taken, whatever its direction, or every input and
        // bidirectional bus.
        if (only_sel ? bus->get_name() != "sel" : !(bus->is_input() || bus->is_bidir())) continue;
        for_each_group(
            bus,
            [&](const std::vector<int>& index) -> DDM_INST_PORT* {
                DDM_PORT* port = (*bus)[index];
                if (!port) return nullptr;
                DDM_INST_PORT* iport = inst->get_inst_port_for_port(port);
                // A port that exists on the module must have its counterpart on the instance; null
                // is allowed only for an unused bus position.
                CHECK(iport);
                return iport;
            },
            [&](std::vector<DDM_INST_PORT*>& members, int l, int r) { append_if_made(members, l, r, list); });
    }
}

// Collects the starting points. Buses already in the module and the bus pins of its instances give
// the widths and bit order from which everything later is derived.
void initial_candidates(DDM_MODULE* module, std::vector<std::unique_ptr<NLUTIL_BUS>>& list) {
    for (DDM_PORT_BUS* bus : module->iter_port_buses()) {
        if (!(bus->is_input() || bus->is_bidir())) continue;
        for_each_group(
            bus, [&](const std::vector<int>& index) { return (*bus)[index]; },
            [&](std::vector<DDM_PORT*>& members, int l, int r) { append_if_made(members, l, r, list); });
    }
    for (DDM_NET_BUS* bus : module->iter_net_buses())
        for_each_group(
            bus, [&](const std::vector<int>& index) { return (*bus)[index]; },
            [&](std::vector<DDM_NET*>& members, int l, int r) { append_if_made(members, l, r, list); });
    for (DDM_INSTANCE_BUS* bus : module->iter_instance_buses())
        for_each_group(
            bus, [&](const std::vector<int>& index) { return (*bus)[index]; },
            [&](std::vector<DDM_INSTANCE*>& members, int l, int r) {
                DDM_INSTANCE* first = nullptr;
                for (DDM_INSTANCE* i : members) {
                    if (!i) continue;
                    if (!first) {
                        // Testing the first member is enough, because is_compatible demands the
                        // same module of the others. The return leaves only this group; other
                        // groups of the same bus are still offered.
                        if (!is_bus_candidate_primitive(i)) return;
                        first = i;
                    } else if (!is_compatible(first, i)) {
                        return;
                    }
                }
                // A group made up only of unused positions has no first member and is skipped.
                if (first) append_if_made(members, l, r, list);
            });
    for (DDM_INSTANCE* inst : module->iter_instances()) {
        const DDM_MODULE* m = inst->get_module();
        if (m->is_hierarchy() || m->is_atom()) {
            add_instance_port_buses(inst, m, false, list);
        } else if (gtn_get_sgate_type(m) == CDB_SGATE_OPERATOR_ENUM) {
            // For multiplexers and selectors only the select pins are starting points. Their data
            // inputs are followed when such instances are grouped into a bus.
            int sub = gtn_get_sgate_sub_type(m);
            add_instance_port_buses(inst, m, sub == CDB_OPER_MUX || sub == CDB_OPER_SELECTOR, list);
        }
    }
}
}  // namespace

void nlutil_find_buses(DDM_MODULE* module) {
    if (cfg_is_on("ddmx_skip_bus_finder")) return;
    GEN_PROFILER profile("NLUTIL", "NLUTIL_DLLEXPORT::util_find_buses", 0x7ffffeff);
    std::vector<std::unique_ptr<NLUTIL_BUS>> candidates;
    initial_candidates(module, candidates);
    if (nlutil_debug_msg_enabled(3)) {
        std::string text = nlutil_safe_format("Initialized with {} buses", candidates.size());
        nlutil_debug_msg(3, "%s", text.c_str());
    }
    int created = 0;
    // The list grows inside the loop, so it is walked by index with the size read afresh each
    // time. Iterators would become invalid when the vector reallocates.
    for (size_t index = 0; index < candidates.size(); ++index) {
        std::vector<std::unique_ptr<NLUTIL_BUS>> derived;
        created += candidates[index]->create(module, derived);
        for (auto& d : derived) candidates.push_back(std::move(d));
    }
    // The searched count includes the candidates added during the run, not just the starting ones.
    if (created > 0 && nlutil_debug_msg_enabled(2)) {
        std::string text = nlutil_safe_format("Module {}: Searched {} buses. Created {} bus objects",
                                              module->get_name(DDM_NAME_STYLE()), candidates.size(), created);
        nlutil_debug_msg(2, "%s", text.c_str());
    }
}
