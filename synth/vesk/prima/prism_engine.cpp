// PRISM: a two-valued, step-based simulator of the design data model.
// Values are pushed along nets from the stimuli and from instances whose
// inputs are all constant; each instance is evaluated once per step, when
// the last input it waits for has arrived. Flip-flops wait only for their
// clock and asynchronous inputs: their synchronous inputs are sampled at
// the end of the step and used at the next rising clock, so registers in a
// feedback loop (counters, state machines) simulate.
//
// This step-by-step run keeps a scene of port maps per step, as the debug
// dumps show them. Where the compiled run (prism_compiled.cpp) takes the
// design and debug messages are off, it gives the same table far faster.
#include <algorithm>
#include <deque>
#include <map>
#include <ostream>
#include <sstream>

#include "cfg/cfg.h"
#include "msg/msg.h"
#include "prima/prima.h"
#include "stage/vesk_utils.h"

namespace {

// The instance's name as the model writes it.
std::string instance_path(const DDM_INSTANCE* inst) { return inst->get_name(); }

// Dumps the scene before raising the error, because control does not come back from here. Being
// [[noreturn]], it also lets the DDM_PORT form of prism_required_value end without a return after
// the call.
[[noreturn]] void value_not_specified(const PRISM_SCENE& scene, const std::string& name) {
    prima_debug_line("PRISM_BIT_PUSHER failed to get value at port (" + name + ")");
    prima_debug_line("Here's the scene dump:");
    prima_debug_line(prism_scene_dump(scene));
    VESK_INTERNAL_ERROR(vesk_safe_sprintf("PORT (%s) value not specified", name.c_str()));
}

// On a miss *value keeps what it held, so a caller can go on to try const_value with the same
// variable.
bool find_value(const std::unordered_map<PRISM_PORT_KEY, uint8_t>& map, PRISM_PORT_KEY key, uint8_t* value) {
    auto it = map.find(key);
    if (it == map.end()) return false;
    *value = it->second;
    return true;
}

// Ground gives 0 and power gives 1; a null net or an ordinary one gives false and leaves *value
// alone.
bool const_value(const DDM_NET* net, uint8_t* value) {
    if (!net) return false;
    if (net->is_ground()) return *value = 0, true;
    if (net->is_power()) return *value = 1, true;
    return false;
}

}  // namespace

std::string prism_display_name(const DDM_INST_PORT* port) {
    return std::string(port->is_input() ? "(i)" : "(o)") + instance_path(port->get_inst()) + "|" + port->get_name();
}

std::string prism_display_name(const DDM_PORT* port) {
    return std::string(port->is_input() ? "(i)" : "(o)") + port->get_name();
}

// The outcome map is asked first, so a value pushed in this step wins over the constant net. A
// null port is simply unknown here, while prism_required_value treats it as an error.
bool prism_known_value(const PRISM_SCENE& scene, const DDM_INST_PORT* port, uint8_t* value) {
    if (!port) return false;
    if (find_value(scene.outcome, port, value)) return true;
    return const_value(port->get_net(), value);
}

uint8_t prism_required_value(const PRISM_SCENE& scene, const DDM_INST_PORT* port) {
    uint8_t v = 0;
    if (!port) VESK_INTERNAL_ERROR("PORT ((none)) value not specified");
    if (!prism_known_value(scene, port, &v)) value_not_specified(scene, prism_display_name(port));
    return v;
}

// A module port on a constant net reads that constant: a top-level output
// tied to 0 or 1 has no driving instance to give it a value.
uint8_t prism_required_value(const PRISM_SCENE& scene, const DDM_PORT* port) {
    uint8_t v = 0;
    if (find_value(scene.outcome, port, &v) || const_value(port->get_net(), &v)) return v;
    value_not_specified(scene, prism_display_name(port));
}

// When the scene carries expected values, a differing one raises an internal error before the
// outcome is changed. A port without an expected value is stored unchecked, and a second store for
// the same port overwrites the first.
void prism_store_outcome(PRISM_SCENE& scene, PRISM_PORT_KEY key, uint8_t value) {
    if (scene.has_expected) {
        auto it = scene.expected.find(key);
        if (it != scene.expected.end() && it->second != value) {
            std::string name = scene.names && scene.names->count(key) ? scene.names->at(key) : "?";
            VESK_INTERNAL_ERROR(vesk_safe_sprintf("Simulator Engine result mismatch for port %s \n: Golden: %d\n Current: %d",
                                                  name.c_str(), static_cast<int>(it->second), static_cast<int>(value)));
        }
    }
    scene.outcome[key] = value;
}

std::string prism_scene_dump(const PRISM_SCENE& scene) {
    auto section = [&](const char* title, const std::unordered_map<PRISM_PORT_KEY, uint8_t>& map) {
        // The std::map puts the lines in name order, where the unordered_map would give them in
        // hash order.
        std::map<std::string, int> sorted;
        for (const auto& [key, value] : map) {
            std::string name = scene.names && scene.names->count(key) ? scene.names->at(key) : "?";
            sorted[name] = value;
        }
        std::string out = title;
        for (const auto& [name, value] : sorted) out += " - " + name + " val: " + (value ? "1" : "0") + "\n";
        return out;
    };
    return "DUMP Scene: \n============\n" + section(" .. Stimuli..\n", scene.stimuli) +
           section(" .. Memory..\n", scene.memory) + section(" .. Outcome..\n", scene.outcome);
}

PRISM_ENGINE::PRISM_ENGINE(const DNA_DDM_ADAPTER& adapter, const PRIMA_SETTINGS& settings, int32_t num_steps)
    : m_num_steps(num_steps), m_adapter(adapter), m_settings(settings) {
    // With at least one step, the list from make_scenes is never empty, so an empty m_scenes can
    // stand for "no step has been simulated yet".
    VESK_ASSERT(num_steps > 0);
}

// Spaces and commas are separators and use up no step. With four steps, "1 0,1" gives a new port
// 1, 0, 1 and leaves the last step at PRISM_NO_VALUE.
void PRISM_ENGINE::set_stimulus(const DDM_PORT* port, const std::string& bits) {
    // The whole string is checked before anything is stored, so below this point a character that
    // is no separator is a 1 or a 0.
    if (!std::all_of(bits.begin(), bits.end(), [](const char c) { return c == '1' || c == '0' || c == ' ' || c == ','; }))
        VESK_INTERNAL_ERROR(
            "std::all_of(bits.begin(), bits.end(), [](const char c){return (c=='1' || c=='0' || c==' ' || c==','); })");
    m_names[port] = prism_display_name(port);
    // A port has one entry in m_stimuli. Setting it again overwrites from step 0 for as many bits
    // as are given; later steps keep their earlier values.
    auto it = std::find_if(m_stimuli.begin(), m_stimuli.end(), [&](const auto& s) { return s.first == port; });
    if (it == m_stimuli.end())
        it = m_stimuli.emplace(m_stimuli.end(), port, std::vector<uint8_t>(static_cast<size_t>(m_num_steps), PRISM_NO_VALUE));
    int32_t i = 0;
    for (char c : bits) {
        if (c == ' ' || c == ',') continue;
        // More bits than steps is an error: with two steps, "101" fails at its third digit, before
        // the write past the end of the vector.
        if (!(i < m_num_steps)) VESK_INTERNAL_ERROR("i<num_steps");
        it->second[static_cast<size_t>(i++)] = c == '1' ? 1 : 0;
    }
}

std::vector<PRISM_SCENE> PRISM_ENGINE::make_scenes() const {
    std::vector<PRISM_SCENE> scenes(static_cast<size_t>(m_num_steps));
    // The scenes point at this engine's own name map and do not copy it, so they are usable just
    // as long as the engine stays alive and in place.
    for (PRISM_SCENE& s : scenes) s.names = &m_names;
    // Steps marked PRISM_NO_VALUE get no entry at all, so a later lookup finds the port missing
    // instead of reading the marker as a bit.
    for (const auto& [port, bits] : m_stimuli)
        for (size_t i = 0; i < bits.size(); ++i)
            if (bits[i] != PRISM_NO_VALUE) scenes[i].stimuli[port] = bits[i];
    return scenes;
}

namespace {

// One step: values pushed from the stimuli through the design.
class PRISM_BIT_PUSHER {
public:
    PRISM_BIT_PUSHER(const PRIMA_MODEL_CONTEXT& context, PRISM_SCENE& scene) : m_context(context), m_scene(scene) {}

    void run(const DDM_MODULE* top, const std::vector<DDM_INSTANCE*>& leaf_instances) {
        prima_debug_line("PRISM_BIT_PUSHER starting at " + top->get_name());
        // Lookups read the outcome map and not the stimuli, so the stimuli must be copied in
        // before the first port is asked for its value.
        m_scene.outcome = m_scene.stimuli;
        std::deque<ITEM> queue;
        // An instance that waits for nothing would never be queued by notify, so it has to be
        // queued here. This covers instances whose inputs are all constant or unconnected.
        for (DDM_INSTANCE* inst : leaf_instances)
            if (awaited_inputs(inst) == 0) queue.push_back({inst, nullptr});
        queue.push_back({nullptr, top});
        m_queue = &queue;
        static const CFG_CACHED_SWITCH debug_scene("prism_debug_scene", false);
        if (debug_scene) dump("PRISM_BIT_PUSHER begin dump:");
        while (!queue.empty()) {
            // The item is copied because pop_front destroys the queue's own element.
            ITEM item = queue.front();
            queue.pop_front();
            if (item.module) {
                // A top-level input needs a stimulus for this step or a constant net; otherwise
                // prism_required_value ends the run with a scene dump.
                for (const DDM_PORT* p : m_context.adapter->iports(item.module))
                    if (p->is_input()) propagate(p->get_net(), prism_required_value(m_scene, p));
                continue;
            }
            prima_dispatch(m_context, PRIMA_ACTION::GO, item.inst);
            for (DDM_INST_PORT* out : m_context.adapter->oports(item.inst))
                if (out->is_output() && out->get_net()) {
                    uint8_t v = 0;
                    // An output left without a value is not pushed on, so instances waiting for it
                    // stay unevaluated in this step.
                    if (prism_known_value(m_scene, out, &v)) propagate(out->get_net(), v);
                }
        }
        // What the flip-flops sample for the next step.
        for (DDM_INSTANCE* inst : leaf_instances) {
            PRIMA_MODEL_KIND kind = kind_of(inst);
            if (kind != PRIMA_MODEL_KIND::D_FLIP_FLOP && kind != PRIMA_MODEL_KIND::FF) continue;
            PRIMA_MODEL model{*m_context.adapter, m_context.settings, &m_scene};
            prism_record_flip_flop_inputs(model, kind, inst);
        }
        if (debug_scene) dump("PRISM_BIT_PUSHER end dump:");
    }

private:
    struct ITEM {
        DDM_INSTANCE* inst;
        const DDM_MODULE* module;
    };

    // Sorts an instance once and remembers the result, since awaited asks for the kind again for
    // every port it tests. The cache lasts for one step, as each step has its own pusher.
    PRIMA_MODEL_KIND kind_of(const DDM_INSTANCE* inst) {
        auto it = m_kinds.find(inst);
        if (it != m_kinds.end()) return it->second;
        PRIMA_MODEL_KIND kind = prima_sort_instance(*m_context.adapter, inst);
        m_kinds.emplace(inst, kind);
        return kind;
    }

    // Constant and unconnected inputs are left out because their value does not depend on a push;
    // counting them could keep the instance waiting forever.
    bool awaited(const DDM_INST_PORT* port) {
        return port->is_input() && port->get_net() && !m_context.adapter->is_const(port) &&
               prism_input_is_awaited(*m_context.adapter, kind_of(port->get_inst()), port);
    }

    // Counts with the same test that notify applies. If the two differed, the countdown would end
    // too early or not at all.
    int awaited_inputs(const DDM_INSTANCE* inst) {
        int n = 0;
        for (const DDM_INST_PORT* p : m_context.adapter->iports(inst))
            if (awaited(p)) ++n;
        return n;
    }

    // One of the instance's inputs is about to receive a value.
    void notify(DDM_INST_PORT* port) {
        DDM_INSTANCE* inst = port->get_inst();
        VESK_ASSERT(inst != nullptr);
        if (!inst->is_leaf()) kind_of(inst);  // a hierarchy instance is no model kind
        if (!awaited(port)) return;
        // The count is set up at the first arrival and then lowered. An instance with three
        // awaited inputs goes 3, 2, 1, 0 and is queued on the third arrival.
        auto [it, first] = m_pending.try_emplace(inst, 0);
        if (first) it->second = awaited_inputs(inst);
        // Queueing before propagate has stored the value does no harm, because the queue is read
        // again only after propagate returns.
        if (--it->second == 0) m_queue->push_back({inst, nullptr});
    }

    void propagate(DDM_NET* net, uint8_t value) {
        if (!net) return;
        for (DDM_INST_PORT* q : net->inst_ports()) {
            // Outputs on the net are skipped; the driver's value was stored when it was evaluated.
            if (!q->is_input()) continue;
            notify(q);
            prism_store_outcome(m_scene, q, value);
        }
        // Module ports on the net take the value too, which is how a top-level output gets the
        // outcome that print_outcomes reads.
        for (size_t k = 0; k < net->num_ports(); ++k) prism_store_outcome(m_scene, net->port_at(k), value);
    }

    void dump(const char* label) {
        if (!MSG_D::debug_messages_enabled()) return;
        prima_debug_line(std::string(label));
        prima_debug_line("=============================");
        prima_debug_line(prism_scene_dump(m_scene));
    }

    const PRIMA_MODEL_CONTEXT& m_context;
    PRISM_SCENE& m_scene;
    // Points at the queue local to run, so notify may be called only while run is active.
    std::deque<ITEM>* m_queue = nullptr;
    // Awaited inputs still to arrive, by instance; an entry appears with the first arrival.
    std::unordered_map<const DDM_INSTANCE*, int> m_pending;
    std::unordered_map<const DDM_INSTANCE*, PRIMA_MODEL_KIND> m_kinds;
};

}  // namespace

void PRISM_ENGINE::run(const DDM_MODULE* top, const std::vector<DDM_INSTANCE*>& leaf_instances) {
    // Once all steps are done, a further call changes nothing.
    if (m_step >= m_num_steps) return;
    // The step-by-step run writes the debug trace and scene dumps.
    if (m_step == 0 && !m_step_by_step && !MSG_D::debug_messages_enabled() &&
        prism_compiled_run(m_adapter, top, leaf_instances, m_stimuli, m_num_steps, &m_table)) {
        m_compiled = true;
        // Kept so that print_outcomes can repeat the run if it is asked for another module's
        // ports.
        m_top = top;
        m_leaf_instances = leaf_instances;
        m_step = m_num_steps;
        return;
    }
    run_step_by_step(top, leaf_instances);
}

void PRISM_ENGINE::run_step_by_step(const DDM_MODULE* top, const std::vector<DDM_INSTANCE*>& leaf_instances) {
    // Scenes are built at the first run, so stimuli set after that do not reach them.
    if (m_scenes.empty()) m_scenes = make_scenes();
    while (m_step < m_num_steps) {
        prima_debug_line("PRISM_SIMUL running...  STEP " + std::to_string(m_step));
        PRISM_SCENE& scene = m_scenes[static_cast<size_t>(m_step)];
        PRIMA_MODEL_CONTEXT context{&m_adapter, m_settings, &scene};
        PRISM_BIT_PUSHER(context, scene).run(top, leaf_instances);
        ++m_step;
        // Hands the registers' state and sampled inputs to the next step. Without this copy no
        // flip-flop could see a rising clock or keep its value; the last step has no successor to
        // copy to.
        if (m_step < m_num_steps) m_scenes[static_cast<size_t>(m_step)].memory = scene.memory;
    }
}

void PRISM_ENGINE::print_outcomes(std::ostream& os, const DDM_MODULE* top) const {
    if (m_compiled && top != m_top) {
        // The table holds the run's top module only: the other module's
        // ports are read from a step-by-step run of the same test bench.
        PRISM_ENGINE again(m_adapter, m_settings, m_num_steps);
        again.m_stimuli = m_stimuli;
        again.m_names = m_names;
        // Forces scenes to be kept. If the repeat were compiled as well, its table would again
        // lack the other module and this branch would call itself without end.
        again.m_step_by_step = true;
        again.run(m_top, m_leaf_instances);
        return again.print_outcomes(os, top);
    }
    os << "OUTCOMES\n" << "========\n";
    const std::vector<DDM_PORT*>& ports = top->iter_ports();
    if (m_compiled) {
        const size_t num_ports = ports.size(), num_steps = static_cast<size_t>(m_num_steps);
        std::string line;
        for (size_t k = 0; k < num_ports; ++k) {
            line = " Port " + ports[k]->get_name() + " => ";
            size_t at = line.size();
            // Room for a digit and a space per step plus the newline: three steps take 7
            // characters, as in "1 0 1 " and the line end, matching the step-by-step output below.
            line.resize(at + 2 * num_steps + 1, ' ');
            // The table is laid out step by step, with one value per port in iter_ports order:
            // with 4 ports, port 1 in step 2 is at 2 * 4 + 1 = 9.
            for (size_t step = 0; step < num_steps; ++step) line[at + 2 * step] = m_table[step * num_ports + k] ? '1' : '0';
            line.back() = '\n';
            os.write(line.data(), static_cast<std::streamsize>(line.size()));
        }
        return;
    }
    // Declared outside the condition because the reference below may be bound to it and used until
    // the function ends.
    std::vector<PRISM_SCENE> unrun;
    if (m_scenes.empty()) unrun = make_scenes();
    const std::vector<PRISM_SCENE>& scenes = m_scenes.empty() ? unrun : m_scenes;
    for (const DDM_PORT* port : ports) {
        os << " Port " << port->get_name() << " => ";
        for (const PRISM_SCENE& scene : scenes) os << (prism_required_value(scene, port) ? "1" : "0") << " ";
        os << "\n";
    }
}
