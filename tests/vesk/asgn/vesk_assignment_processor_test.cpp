/*
 * Checks how project settings travel from a design's flat namespace into the namespaces of its
 * partitions. FIXTURE parses a settings file into a temporary namespace, places the result on the
 * flat one, and builds separate name trees for a top and a child partition. Tests then either run
 * elaborate(), which goes through the import passes in order, or call one step of
 * VESK_ASSIGNMENT_PROCESSOR directly, and look at the options, parameters and messages that
 * result. The design root, the configuration and the message report are shared by the process, so
 * each test builds its own FIXTURE before it changes any of them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "acf/acf.h"
#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "gtn/gtn.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn_support.h"
#include "hdb/hdb_model.h"
#include "hdb/hdb_model_linker.h"
#include "mirv/project_settings.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "tarn/tarn.h"
#include "asgn/vesk_assignment_processor.h"

namespace {

// Binary mode keeps line ends as they are, so listings compare byte for byte. A file that cannot
// be opened gives an empty string and no error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A text listing of a namespace's sections, assignments and options, in
// storage order.
void dump_section(std::ostream& out, const HDB_SECTION* s, int depth) {
    std::string pad(depth * 2, ' ');
    out << pad << "section " << s->get_kind() << " \"" << s->get_name() << "\"\n";
    for (auto& a : s->all_assignments()) {
        out << pad << "  " << a->get_name() << " = \"" << a->get_value_str() << "\" var " << a->get_type();
        // Empty target, source and origin texts are left out, so a field that appears in the
        // listing is one that was set.
        if (!a->get_target_str().empty()) out << " target \"" << a->get_target_str() << "\"";
        if (!a->get_source_str().empty()) out << " source \"" << a->get_source_str() << "\"";
        if (!a->get_origin_str().empty()) out << " origin \"" << a->get_origin_str() << "\"";
        out << " flags";
        // Prints the numbers of the set bits, not a mask: with bits 1 and 5 set the line reads
        // "flags 1 5".
        for (int f = 0; f < 32; ++f)
            if (a->test_flag(f)) out << " " << f;
        for (auto& [t, v] : a->get_info_arguments()) out << " arg" << t << "=" << v;
        out << "\n";
        for (auto& o : a->options()) {
            out << pad << "    option ->";
            // An option with neither a target nor a source name is shown as lying on its section.
            // One with only a source prints just the "from" part.
            if (o->cast_target_to_iname()) out << " " << o->cast_target_to_iname()->get_short_hpath();
            else if (!o->cast_source_to_iname()) out << " (its section)";
            if (o->cast_source_to_iname()) out << " from " << o->cast_source_to_iname()->get_short_hpath();
            out << "\n";
        }
    }
    // Subsections come after the section's own assignments, indented one step further. Changing
    // this order changes the expected listing.
    for (HDB_SECTION* sub : s->subsections()) dump_section(out, sub, depth + 1);
}

std::string dump_namespace(const std::string& label, const HDB_NAMESPACE* ns) {
    std::ostringstream out;
    out << "== " << label << " (compile status " << ns->get_compile_status() << ")\n";
    for (auto& s : ns->sections()) dump_section(out, s.get(), 0);
    return out.str();
}

// The design of the settings file: top (entity top) with the child
// partition core at |u_core (entity core, case-sensitive, library WORK).
struct FIXTURE {
    QUIET_MESSAGES quiet;
    // These are plain pointers that the fixture never deletes. They are usable until the
    // destructor resets TARN_ROOT, which holds the design.
    TARN_DESIGN* design = nullptr;
    TARN_PARTITION* top = nullptr;
    TARN_PARTITION* core = nullptr;
    HDB_NAMESPACE* flat = nullptr;
    HDB_NAMESPACE* top_ns = nullptr;
    HDB_NAMESPACE* core_ns = nullptr;
    HDB_INSTANCE_NAME* core_root = nullptr;

    FIXTURE() {
        // Undoes what an earlier test set, for example vesk_import_globals_into_top. A test must
        // therefore change options after it has built its FIXTURE, not before.
        cfg_reset();
        TARN_ROOT::get().reset();
        design = TARN_ROOT::get().create_design("d");

        flat = HDB_NAMESPACE::create();
        // The flat tree reaches down to ctl, mem0 and mem1. The top's own tree below stops at
        // u_core, since the names under it belong to the child partition.
        build_tree(flat, flat->get_root(), true);
        design->get_flat_block().add(TARN_PARTITION::NAMES_MODEL, std::make_unique<HDB_MODEL>(flat));
        // Destroyed when the constructor ends, so nothing placed on the flat namespace may still
        // point into it.
        std::unique_ptr<HDB_NAMESPACE> settings(HDB_NAMESPACE::create());
        std::string error;
        std::string text = read_file(std::string(TORVANE_TEST_DATA) + "/asgn/torvane.settings");
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which
        // googletest does not allow in a constructor.
        EXPECT_TRUE(mirv_read_project_settings(text, "torvane.settings", "/project", settings.get(), &error)) << error;
        vesk_asgn_place_project_assignments(*settings->get_global_section(), flat);

        top_ns = HDB_NAMESPACE::create();
        build_tree(top_ns, top_ns->get_root(), false);
        top_ns->set_iname_library(top_ns->get_root(), "WORK");
        // Lower case here but "Fenwyr" in the child. DefaultParametersUpdateAndRemoval expects
        // "Fenwyr" on the top, so that spelling cannot be a plain copy of this one.
        hdb_set_assignment(top_ns, ACF_VARIABLE_TYPE_FAMILY, "fenwyr");  // set up with the namespace
        top = design->create_partition(nullptr, "top", top_ns->get_root());
        top->get_state().add(TARN_PARTITION::NAMES_MODEL, std::make_unique<HDB_MODEL>(top_ns));

        core_ns = HDB_NAMESPACE::create();
        // The root of the child's namespace stands for top, with u_core below it. The block root
        // of the partition is therefore core_root and not the namespace's root, and paths such as
        // |u_core read the same as in the flat tree.
        core_ns->get_root()->set_source_component(core_ns->create_component("top"));
        core_root = core_ns->create_instance_name(core_ns->get_root(), "u_core");
        build_core(core_ns, core_root);
        // Has to follow build_core, which sets the same component to case-insensitive.
        core_ns->get_component("core")->set_is_case_sensitive(true);
        core_ns->set_iname_library(core_root, "WORK");
        hdb_set_assignment(core_ns, ACF_VARIABLE_TYPE_FAMILY, "Fenwyr");
        // Names top as the parent, so the top partition must exist by now.
        core = design->create_partition(top, "core", core_root);
        core->get_state().add(TARN_PARTITION::NAMES_MODEL, std::make_unique<HDB_MODEL>(core_ns));
    }
    ~FIXTURE() { TARN_ROOT::get().reset(); }

    static void build_core(HDB_NAMESPACE* ns, HDB_INSTANCE_NAME* u_core) {
        u_core->set_source_component(ns->create_component("core"));
        ns->create_component("core")->set_is_case_sensitive(false);
        for (const char* n : {"ctl", "mem0", "mem1"}) ns->create_instance_name(u_core, n);
    }
    static void build_tree(HDB_NAMESPACE* ns, HDB_INSTANCE_NAME* root, bool with_core) {
        HDB_SOURCE_COMPONENT* top = ns->create_component("top");
        top->set_is_case_sensitive(false);
        root->set_source_component(top);
        // Made before u_pins; a test below compares the root's children in this order.
        HDB_INSTANCE_NAME* u_core = ns->create_instance_name(root, "u_core");
        if (with_core) build_core(ns, u_core);
        else u_core->set_source_component(ns->create_component("core"));
        HDB_INSTANCE_NAME* pins = ns->create_instance_name(root, "u_pins");
        pins->set_source_component(ns->create_component("pins"));
        ns->create_instance_name(pins, "clk");
    }

    // The assignment steps of elaborating partition p, in elaboration's order.
    bool elaborate(TARN_PARTITION* p, bool pre_compiled = false, bool parent_pre_compiled = false) {
        std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR> before(VESK_ASSIGNMENT_PROCESSOR::create(*design));
        HDB_INSTANCE_NAME* root = p->get_root_iname();
        bool ok = before->import_entity_assignments_from_flat_block(*p, root, true, p->is_top(), pre_compiled,
                                                                    parent_pre_compiled);
        // These steps are for the top alone; the wildcard location import throws when given a
        // child.
        if (p->is_top()) {
            if (cfg_is_on("vesk_import_globals_into_top", false)) {
                EXPECT_TRUE(before->import_globals_into_partition(*p));
            }
            if (cfg_is_on("vesk_import_wildcard_location_assignments_into_top", true))
                before->import_location_assignments_width_wildcards(*p);
            before->capture_invalid_design_source(*p);
        }
        std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR> after(VESK_ASSIGNMENT_PROCESSOR::create(*design));
        // The call stands to the left of && so that the second pass runs even if the first one
        // failed. The result is true only when both succeed.
        ok = after->import_entity_assignments_from_flat_block(*p, root, false, p->is_top(), false, false) && ok;
        return ok;
    }

    // Takes every record, not just errors, in the order posted, so an added or reordered message
    // shows up in the comparison.
    static std::string messages() {
        std::string out = "== messages\n";
        for (const MSG_RECORD& r : msg_get_default_report()->records()) out += r.name + ": " + r.text + "\n";
        return out;
    }
};

}  // namespace

// The whole import from the project settings file: both partitions'
// namespaces and the messages, against the expected listing.
TEST(VeskAssignmentProcessor, SettingsFileIntoTopAndChildPartitions) {
    FIXTURE f;
    // Set after the fixture is built, because its constructor resets the configuration.
    cfg_set_on("vesk_import_globals_into_top");
    // The top goes first. The messages of both runs end up in one listing, so swapping the calls
    // could change it.
    EXPECT_TRUE(f.elaborate(f.top));
    EXPECT_TRUE(f.elaborate(f.core));
    std::string actual = dump_namespace("flat", f.flat) + dump_namespace("top", f.top_ns) +
                         dump_namespace("core", f.core_ns) + FIXTURE::messages();
    std::string expected_path = std::string(TORVANE_TEST_DATA) + "/asgn/expected_partitions.txt";
    // With the variable set, the listing is rewritten first and the comparison below then reads
    // back what was just written. The temporary stream closes at the end of the statement, so the
    // file is complete by then.
    if (getenv("TORVANE_UPDATE_EXPECTED")) std::ofstream(expected_path) << actual;
    EXPECT_EQ(actual, read_file(expected_path));
}

// Below a pre-compiled top the child inherits the default parameters and
// takes its RTL_PARAMETER values; the malformed one has its own error, and
// as the last value parsed it decides the import's outcome.
TEST(VeskAssignmentProcessor, RtlParametersBelowAPreCompiledTop) {
    FIXTURE f;
    // The arguments say that the child itself is not pre-compiled but its parent is. The top is
    // not elaborated in this test.
    EXPECT_FALSE(f.elaborate(f.core, false, true));
    // Default parameters live in the section of kind 11 with an empty name; other tests here
    // create it under the same key.
    HDB_SECTION* defaults = f.core_ns->find_section(11, "");
    ASSERT_NE(defaults, nullptr);
    for (const char* name : {"DEPTH", "MODE", "WIDTH"}) {
        HDB_ASSIGNMENT* p = defaults->find_parameter(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_TRUE(p->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE));
        EXPECT_EQ(p->get_argument_value(ACF_ARGUMENT_TYPE_ORIGIN), "ZEK");
        // The parameters must be attached to the partition's block root, u_core, and not to the
        // root of its namespace.
        EXPECT_TRUE(hdb_is_target_of(f.core_root, p)) << name;
    }
    EXPECT_EQ(defaults->find_parameter("WIDTH")->get_value_str(), "8");
    // elaborate() runs the import twice, yet the malformed value may be reported only once, and as
    // an error instead of the warning.
    EXPECT_EQ(msg_get_default_report()->find("EVESK_RTL_PARAMETER_ASSIGNMENT_FORMAT_ERROR").size(), 1u);
    EXPECT_TRUE(msg_get_default_report()->find("WVESK_RTL_PARAMETER_ASSIGNMENT_WARNING").empty());
}

// User parameters of the six names keep their flags; removal takes only
// the system's own.
TEST(VeskAssignmentProcessor, DefaultParametersUpdateAndRemoval) {
    FIXTURE f;
    HDB_SECTION* defaults = f.top_ns->create_section(11, "");
    // One description serves both parameters: just the name and value change between the two
    // calls.
    HDB_CREATE_ASGN_INFO style;
    style.variable = 400;
    style.is_parameter = true;
    style.parameter_name = "STYLE";
    style.value = "NORMAL";
    HDB_ASSIGNMENT* user_style = defaults->create_assignment(style);
    style.parameter_name = "DEVICE_FAMILY";
    style.value = "FENWYR";
    HDB_ASSIGNMENT* user_family = defaults->create_assignment(style);

    std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR> p(VESK_ASSIGNMENT_PROCESSOR::create(*f.design));
    p->set_default_parameters(*f.top);
    // The second call must find the parameters of the first and update them. Adding them again
    // would break the counts below.
    p->set_default_parameters(*f.top);
    // The value is overwritten although the user made the parameter, but the flag stays clear, and
    // that is what keeps it through the removal.
    EXPECT_EQ(user_style->get_value_str(), "FAST");
    EXPECT_FALSE(user_style->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE));
    EXPECT_EQ(user_family->get_value_str(), "Fenwyr");  // differs in case only: replaced
    // Two user parameters plus four that the system added.
    EXPECT_EQ(defaults->size(), 6u);
    EXPECT_EQ(hdb_options_of(f.top_ns->get_root()).size(), 6u);  // one option each, not two

    p->remove_default_parameters(*f.top, f.top_ns->get_root());
    // The four system parameters go, along with their options. The two made by the user stay, each
    // with the option it was given on the root.
    EXPECT_EQ(defaults->size(), 2u);
    EXPECT_EQ(hdb_options_of(f.top_ns->get_root()).size(), 2u);
    EXPECT_FALSE(p->always_false());
    // Only a top partition takes wildcard locations; a child is refused with an internal error.
    EXPECT_THROW(p->import_location_assignments_width_wildcards(*f.core), MSG_INTERNAL_ERROR_EXCEPTION);
}

// Re-import onto a rebuilt name: wildcard options stay behind; a
// point-to-point option keeps its source only inside one namespace.
TEST(VeskAssignmentProcessor, ReimportOntoRebuiltNames) {
    FIXTURE f;
    // The old name lies in the flat namespace and the new one in the child's, so the options have
    // to cross from one namespace to another.
    HDB_INSTANCE_NAME* old_name = f.flat->get_root()->find_in_descendants("u_core|mem1");
    HDB_INSTANCE_NAME* new_name = f.core_root->find_in_children("mem1");
    HDB_INSTANCE_NAME* same_ns_source = f.top_ns->get_root()->find_in_descendants("u_pins|clk");
    // Puts the option straight onto old_name, bypassing the placement of project settings, so the
    // test decides exactly what there is to re-import.
    auto add = [&](int var, const char* target, const char* source, bool wildcard) {
        HDB_CREATE_ASGN_INFO i;
        i.variable = var;
        i.value = "ON";
        i.target = target;
        i.source = source;
        // FLAG_WILDCARD_TARGET is a bit number, as test_flag takes it, while flags is a mask;
        // hence the shift.
        if (wildcard) i.flags = 1u << HDB_ASSIGNMENT::FLAG_WILDCARD_TARGET;
        HDB_ASSIGNMENT* a = hdb_create_chip_section(f.flat)->create_assignment(i);
        a->create_option(nullptr, old_name);
    };
    // The pattern covers mem1 as well, so it is the wildcard flag and not the name that keeps this
    // option from moving.
    add(466, "u_core|mem*", "", true);
    add(1931, "u_core|mem1", "u_pins|clk", false);
    std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR> p(VESK_ASSIGNMENT_PROCESSOR::create(*f.design));
    p->import_assignments_from_name(*f.core, new_name, old_name, new_name);
    std::vector<HDB_OPTION*> opts = hdb_options_of(new_name);
    // One of the two options arrives: the point-to-point one. Its target text still holds the full
    // path, not one relative to the child.
    ASSERT_EQ(opts.size(), 1u);
    EXPECT_EQ(opts[0]->get_assignment()->get_type(), 1931);
    EXPECT_EQ(opts[0]->get_assignment()->get_target_str(), "u_core|mem1");
    EXPECT_EQ(opts[0]->cast_source_to_iname(), nullptr);  // the source lies in the top's namespace
    // The name that receives an option is marked as entered by the user. The clk name in the top's
    // namespace, which the import does not touch, is not.
    EXPECT_TRUE(new_name->test_flag(HDB_INSTANCE_NAME_FLAG_USER_ENTERED));
    EXPECT_FALSE(same_ns_source->test_flag(HDB_INSTANCE_NAME_FLAG_USER_ENTERED));
    // Using one name as both old and new is refused.
    EXPECT_THROW(p->import_assignments_from_name(*f.core, new_name, new_name, new_name), MSG_INTERNAL_ERROR_EXCEPTION);
}

// Design-model path below a pre-compiled top: inherited statements and the
// RTL_PARAMETER values become module parameters of the RTL-parameter kind;
// the outcome is that of the last value parsed, each malformed value having
// its own error.
TEST(VeskAssignmentProcessor, RtlParametersOfAModuleTakeTheLastOutcome) {
    struct Case {
        std::vector<std::string> values;  // RTL_PARAMETER values in order
        bool result;
        size_t errors;
    };
    // The order of the values matters for the result but not for the error count: "bad" then
    // "WIDTH=8" gives true with one error, and the reverse gives false, also with one error.
    const Case cases[] = {
        {{"WIDTH=8"}, true, 0},
        {{"bad", "WIDTH=8"}, true, 1},
        {{"WIDTH=8", "bad"}, false, 1},
        {{"bad", "also bad"}, false, 2},
    };
    for (const Case& c : cases) {
        FIXTURE f;
        std::unique_ptr<DDM_DB> db(DDM_DB::create("model"));
        DDM_MODULE* module = DDM_MODULE::allocate(db.get(), "core");
        VESK_ASGN_STATEMENT inherited;
        inherited.name = "DEPTH";
        inherited.value = "4";
        std::vector<VESK_ASGN_STATEMENT> statements;
        for (const std::string& v : c.values) {
            VESK_ASGN_STATEMENT s;
            s.value = v;
            s.to = "u_core";
            s.file = "torvane.settings";
            statements.push_back(s);
        }
        VESK_RTL_PARAMETER_STATEMENTS table;
        // The table holds pointers into statements, so they are taken only after the vector is
        // full: a later push_back could move its elements. The vector must also outlive the import
        // call.
        for (const VESK_ASGN_STATEMENT& s : statements) table["u_core"].second.push_back(&s);
        std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR> p(VESK_ASSIGNMENT_PROCESSOR::create(*f.design));
        EXPECT_EQ(p->import_rtl_parameters_for_module("core", "u_core", false, false, true, true, module, db.get(),
                                                      {&inherited}, table),
                  c.result)
            << c.values.front();
        EXPECT_EQ(msg_get_default_report()->find("EVESK_RTL_PARAMETER_ASSIGNMENT_FORMAT_ERROR").size(), c.errors);
        // The inherited DEPTH is set in every row, even when no value could be parsed.
        EXPECT_EQ(gtn_get_parameter_kind(module, "DEPTH"), 523);
        // Every well-formed value in the table is "WIDTH=8", so fewer errors than values means
        // that WIDTH was set. In the row "WIDTH=8", "bad" that is 1 < 2: the parameter exists
        // although the import returns false. A kind of 0 stands for a parameter that was not set.
        bool width_set = c.errors < c.values.size();
        EXPECT_EQ(gtn_get_parameter_kind(module, "WIDTH"), width_set ? 523 : 0);
        // Each row counts its own errors, so the report is emptied before the next.
        msg_get_default_report()->clear();
    }
}

// Plain-target instance settings of the project reach the top partition's
// names: each gets a flat name for its whole path, and the import makes the
// path's missing names below the block root. Pin and partition settings
// and wildcard targets get no flat name.
TEST(VeskAssignmentProcessor, InstanceSettingsOfTheProjectReachTheTopsNames) {
    FIXTURE f;
    std::unique_ptr<HDB_NAMESPACE> settings(HDB_NAMESPACE::create());
    const std::string text =
        "family = Fenwyr\n"
        "assign = IGNORE_POWER_UP : u_core|ctl : ON\n"       // an existing register
        "assign = IGNORE_POWER_UP : |u_pins : ON\n"          // a hierarchy, leading bar
        "assign = DERIVED_REGISTER : |u_new|q : ON\n"        // a path the top does not have yet
        "assign = DERIVED_REGISTER : | : ON\n"               // the top itself
        "assign = IGNORE_POWER_UP : u_core|mem* : ON\n"      // a pattern
        "assign = LOCATION : |u_pins|clk : PIN_B2\n"         // a pin
        "partition = core : |u_core\n";                      // a partition
    std::string error;
    ASSERT_TRUE(mirv_read_project_settings(text, "torvane.settings", "/project", settings.get(), &error)) << error;
    // Placed on top of what the fixture's settings file already put on the flat namespace.
    vesk_asgn_place_project_assignments(*settings->get_global_section(), f.flat);

    // The fixture's flat tree has u_core and u_pins already.
    std::vector<std::string> flat_names;
    for (HDB_INSTANCE_NAME* n : f.flat->get_root()->children()) flat_names.push_back(n->get_instance_name());
    // A flat name carries its whole path as one child of the root, so "u_core|ctl" stands beside
    // "u_core" and not below it. The setting on |u_pins reuses the name already there, without its
    // leading bar.
    EXPECT_EQ(flat_names, (std::vector<std::string>{"u_core", "u_pins", "u_core|ctl", "u_new|q"}));
    EXPECT_FALSE(hdb_has_options(f.flat->get_root()->find_in_descendants("u_pins|clk")));

    HDB_MODEL_LINKER linker;
    f.top_ns->set_model_linker(&linker);
    std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR> p(VESK_ASSIGNMENT_PROCESSOR::create(*f.design));
    ASSERT_TRUE(p->import_instance_assignments_from_flat_block(*f.top, f.top_ns->get_root()));
    // The linker is a local that is destroyed before the fixture, so the namespace must let go of
    // it here.
    f.top_ns->set_model_linker(nullptr);

    struct Case {
        const char* path;
        int var;
        bool on;  // the setting applies there (itself or by a hierarchy above it)
    };
    // Settings pass down the hierarchy, never up: 444 set on u_pins reaches u_pins|clk, while 444
    // set on u_core|ctl does not reach u_core. For 443, u_core gets its value from the setting on
    // the top itself. The last row expects no option from the pin's location.
    const Case cases[] = {
        {"u_core|ctl", 444, true},  {"u_core", 444, false}, {"u_pins|clk", 444, true},
        {"u_new|q", 443, true},     {"u_core", 443, true},       {"u_pins|clk", 208, false},
    };
    for (const Case& c : cases) {
        HDB_INSTANCE_NAME* n = f.top_ns->get_root()->find_in_descendants(c.path);
        // For u_new|q this also proves that the import made the missing names.
        ASSERT_NE(n, nullptr) << c.path;
        HDB_OPTION* o = HDB_OPTION::get_option(n, c.var);
        // No option and an option that is off both count as not applying.
        EXPECT_EQ(o != nullptr && o->get_bool_value(), c.on) << c.path << " " << c.var;
    }
}

// A child partition takes the project's targeted settings below its own
// path, relative to its block root; those elsewhere stay out of it.
TEST(VeskAssignmentProcessor, InstanceSettingsOfTheProjectReachAChildPartitionsNames) {
    FIXTURE f;
    std::unique_ptr<HDB_NAMESPACE> settings(HDB_NAMESPACE::create());
    // The |u_coreX line catches a plain text comparison: it begins with "|u_core" but names
    // another instance, so a match must end at a bar or at the end of the path.
    const std::string text =
        "family = Fenwyr\n"
        "assign = PRESERVE_REGISTER : |u_core|ctl : ON\n"   // a register of the child
        "assign = PRESERVE_REGISTER : |u_core|new|q : ON\n" // a path the child does not have yet
        "assign = PRESERVE_REGISTER : |u_coreX|q : ON\n"    // another instance sharing the prefix
        "assign = PRESERVE_REGISTER : |u_pins|clk : ON\n"   // outside the child
        "partition = core : |u_core\n";
    std::string error;
    ASSERT_TRUE(mirv_read_project_settings(text, "torvane.settings", "/project", settings.get(), &error)) << error;
    vesk_asgn_place_project_assignments(*settings->get_global_section(), f.flat);

    HDB_MODEL_LINKER linker;
    f.core_ns->set_model_linker(&linker);
    std::unique_ptr<VESK_ASSIGNMENT_PROCESSOR> p(VESK_ASSIGNMENT_PROCESSOR::create(*f.design));
    ASSERT_TRUE(p->import_instance_assignments_from_flat_block(*f.core, f.core_root));
    f.core_ns->set_model_linker(nullptr);

    // Gives false for a missing name as well as for a name without the setting.
    auto preserved = [&f](const char* path) {
        HDB_INSTANCE_NAME* n = f.core_root->find_in_descendants(path);
        HDB_OPTION* o = n ? HDB_OPTION::get_option(n, ACF_VARIABLE_TYPE_PRESERVE_REGISTER) : nullptr;
        return o != nullptr && o->get_bool_value();
    };
    EXPECT_TRUE(preserved("ctl"));
    EXPECT_TRUE(preserved("new|q"));
    // mem0 exists but was not named in the settings, so the values set on ctl and new|q must not
    // spread to a sibling.
    EXPECT_FALSE(preserved("mem0"));
    std::vector<std::string> children;
    for (HDB_INSTANCE_NAME* n : f.core_root->children()) children.push_back(n->get_instance_name());
    // Only "new" is added, after the existing names. A child made from |u_coreX|q or |u_pins|clk
    // would show up here.
    EXPECT_EQ(children, (std::vector<std::string>{"ctl", "mem0", "mem1", "new"}));
}
