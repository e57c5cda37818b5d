// The design-model technology mapper (PRIMA) and its cycle simulator
// (PRISM). PRIMA rewrites every leaf instance of a design model, one at a
// time through the model sorter: Expand splits operators too large for one
// logic cell, Atomify turns what remains into "LGCELL_COMB" and "FF"
// device cells. PRISM simulates either form step by step, so a mapping can
// be checked against its input by comparing the two outcome tables.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ddm/ddm.h"
#include "dna/dna.h"
#include "nbase/nbase.h"

// Device family of the mapper's adapter and settings.
inline constexpr DEV_FAMILY_ENUM PRIMA_DEVICE_FAMILY = 54;

struct PRIMA_SETTINGS {
    int32_t family = PRIMA_DEVICE_FAMILY;
    int32_t second = 0;
    int32_t block_size = 6;  // LUT inputs of one logic cell
};

enum class PRIMA_ACTION { EXPAND, ATOMIFY, GO };

enum class PRIMA_MODEL_KIND { ADDER, BUFFER, COMBINATORIAL, D_FLIP_FLOP, FF, LGCELL_COMB, MULTIPLEXOR, SELECTOR };

struct PRISM_SCENE;

// What a pass hands to the sorter for every instance.
struct PRIMA_MODEL_CONTEXT {
    const DNA_DDM_ADAPTER* adapter;
    PRIMA_SETTINGS settings;
    PRISM_SCENE* scene = nullptr;
};

// The object every action works through; made afresh per instance.
struct PRIMA_MODEL {
    DNA_DDM_ADAPTER adapter;
    PRIMA_SETTINGS settings;
    PRISM_SCENE* scene = nullptr;
};

// LUT mask property: 64-bit mask, then the 32-bit input count.
inline constexpr char PRIMA_LUTMASK_PROPERTY[] = "LUTMASK";
inline constexpr size_t LUTMASK_VALUE_SIZE = 8;
inline constexpr size_t LUTMASK_NINPUTS_SIZE = 4;

// ---- Model sorter and shared operations ----
// The model kind of an instance; unsupported instances are internal errors.
PRIMA_MODEL_KIND prima_sort_instance(const DNA_DDM_ADAPTER& adapter, const DDM_INSTANCE* inst);
const char* prima_model_display_name(PRIMA_MODEL_KIND kind);
// Sorts the instance, writes the trace line and runs the action of its kind.
void prima_dispatch(const PRIMA_MODEL_CONTEXT& context, PRIMA_ACTION action, DDM_INSTANCE* inst);
// The target output (unconnected) joins the net of the source output.
void prima_move_output(const DDM_INST_PORT* from, DDM_INST_PORT* to);
void prima_set_lut_mask(DDM_INSTANCE* inst, const CDB_LUTMASK& mask, int num_inputs);
// (input count, mask value); a missing or malformed property is an internal error.
std::pair<int, uint64_t> prima_read_lut_mask(const DDM_INSTANCE* inst);
// Every leaf instance of every module of the database, in walking order.
std::vector<DDM_INSTANCE*> prima_leaf_instances(const DDM_DB& db);
// The first leaf instance the mapper does not take, as (instance path,
// what it is); empty names when every leaf instance sorts to one of the
// model kinds and every gate is an AND, OR or XOR without inversion.
std::pair<std::string, std::string> prima_find_unsupported_instance(const DDM_DB& db);
// A debug line of level 2 when debug messages are enabled.
void prima_debug_line(const std::string& text);

// ---- The actions, per model kind ----
void prima_expand_instance(PRIMA_MODEL& model, PRIMA_MODEL_KIND kind, DDM_INSTANCE* inst);
void prima_atomify_instance(PRIMA_MODEL& model, PRIMA_MODEL_KIND kind, DDM_INSTANCE* inst);
void prism_go_instance(PRIMA_MODEL& model, PRIMA_MODEL_KIND kind, DDM_INSTANCE* inst);

// ---- The passes and the mapper ----
void prima_expand_pass(const PRIMA_MODEL_CONTEXT& context, const std::vector<DDM_INSTANCE*>& instances);
void prima_atomify_pass(const PRIMA_MODEL_CONTEXT& context, const std::vector<DDM_INSTANCE*>& instances);
// The whole mapping of a database (the stage's prima_techmap on a given model).
void prima_techmap_db(DDM_DB& db);

// ---- PRISM ----
// A tracked port: an instance port or a module port.
using PRISM_PORT_KEY = const void*;

struct PRISM_SCENE {
    std::unordered_map<PRISM_PORT_KEY, uint8_t> stimuli;
    std::unordered_map<PRISM_PORT_KEY, uint8_t> outcome;
    std::unordered_map<PRISM_PORT_KEY, uint8_t> memory;
    bool has_expected = false;
    std::unordered_map<PRISM_PORT_KEY, uint8_t> expected;
    // Display names of the keys seen ("(i)a", "(o)q"), for dumps and errors.
    const std::unordered_map<PRISM_PORT_KEY, std::string>* names = nullptr;
};

// A step without a value for a port.
inline constexpr uint8_t PRISM_NO_VALUE = 2;

class PRISM_ENGINE {
public:
    PRISM_ENGINE(const DNA_DDM_ADAPTER& adapter, const PRIMA_SETTINGS& settings, int32_t num_steps);
    // bits: '0', '1', and ' ' or ',' as separators; bit i is step i.
    void set_stimulus(const DDM_PORT* port, const std::string& bits);
    void run(const DDM_MODULE* top, const std::vector<DDM_INSTANCE*>& leaf_instances);
    void print_outcomes(std::ostream& os, const DDM_MODULE* top) const;
    int32_t num_steps() const { return m_num_steps; }
    // Runs step by step with a scene of port maps per step, as the debug
    // dumps show them, even where the compiled run would serve; for
    // cross-checks of the two.
    void set_step_by_step(bool on) { m_step_by_step = on; }
    // Whether the last run was the compiled one.
    bool ran_compiled() const { return m_compiled; }

private:
    void run_step_by_step(const DDM_MODULE* top, const std::vector<DDM_INSTANCE*>& leaf_instances);
    // A scene per step holding its stimuli.
    std::vector<PRISM_SCENE> make_scenes() const;
    int32_t m_step = 0;
    int32_t m_num_steps;
    DNA_DDM_ADAPTER m_adapter;
    PRIMA_SETTINGS m_settings;
    // Stimuli per port, in the order first set: per step 0, 1, or
    // PRISM_NO_VALUE for none.
    std::vector<std::pair<const DDM_PORT*, std::vector<uint8_t>>> m_stimuli;
    std::vector<PRISM_SCENE> m_scenes;
    std::unordered_map<PRISM_PORT_KEY, std::string> m_names;
    bool m_step_by_step = false;
    // The compiled run's table: per step, the values of the top module's
    // ports in module order.
    bool m_compiled = false;
    const DDM_MODULE* m_top = nullptr;
    std::vector<DDM_INSTANCE*> m_leaf_instances;
    std::vector<uint8_t> m_table;
};

// The compiled run: the design levelized once into flat arrays of values
// and operations, each step evaluating only what its changed inputs reach.
// It takes designs whose nets have at most one driver (a leaf output or a
// top-module input), stimuli on top-module inputs for every step, and
// where every value the step-by-step run reads is there. Fills table (per
// step, the top module's ports in module order) and returns true; returns
// false, leaving table empty, when the design or a step is outside that,
// for the step-by-step run to simulate (and report what stops it).
bool prism_compiled_run(const DNA_DDM_ADAPTER& adapter, const DDM_MODULE* top,
                        const std::vector<DDM_INSTANCE*>& leaf_instances,
                        const std::vector<std::pair<const DDM_PORT*, std::vector<uint8_t>>>& stimuli, int32_t num_steps,
                        std::vector<uint8_t>* table);

// Display name of a port key: "(i)" or "(o)" then the port's name.
std::string prism_display_name(const DDM_INST_PORT* port);
std::string prism_display_name(const DDM_PORT* port);
// Values of the current scene as the GO actions read them.
bool prism_known_value(const PRISM_SCENE& scene, const DDM_INST_PORT* port, uint8_t* value);
uint8_t prism_required_value(const PRISM_SCENE& scene, const DDM_INST_PORT* port);
uint8_t prism_required_value(const PRISM_SCENE& scene, const DDM_PORT* port);
void prism_store_outcome(PRISM_SCENE& scene, PRISM_PORT_KEY key, uint8_t value);
std::string prism_scene_dump(const PRISM_SCENE& scene);
// Ports of the two flip-flop kinds by role.
struct PRISM_FF_PORTS {
    const char* clk;
    const char* d;
    const char* q;
    const char* clr;
    const char* sclr;
    const char* pre;  // null: none
    const char* ce;
    const char* ald;
    const char* sld;
    const char* adat;
};
const PRISM_FF_PORTS& prism_ff_ports(PRIMA_MODEL_KIND kind);
// Records, at the end of a step, what the flip-flops sample for the next.
void prism_record_flip_flop_inputs(PRIMA_MODEL& model, PRIMA_MODEL_KIND kind, DDM_INSTANCE* inst);
// Whether an input of an instance of the kind is awaited before it is
// evaluated (a flip-flop waits only for its clock and asynchronous inputs).
bool prism_input_is_awaited(const DNA_DDM_ADAPTER& adapter, PRIMA_MODEL_KIND kind, const DDM_INST_PORT* port);

// ---- Wendrop self-test ----
void prima_run_wendrop(DDM_DB& db, DDM_MODULE* top);
