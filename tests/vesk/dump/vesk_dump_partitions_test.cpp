// Dumps over a design's partitions: where the module writer puts each
// partition of a hand-off dump (plain text, the buffer that gets encrypted,
// a comment or nothing), the hierarchy-database debug dumps (the namespace
// a partition without one dumps, JSON that survives bytes that are not
// UTF-8, the partition tree in pre-order), and the generated-IP hints of a
// design-model database.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../postuniq/vesk_postuniq_fixture.h"
#include "acf/acf.h"
#include "asgn/vesk_assignment_utils.h"
#include "basex/basex.h"
#include "cfg/cfg.h"
#include "ddm/ddm.h"
#include "dump/vesk_dump.h"
#include "enc/enc.h"
#include "fio/fio.h"
#include "gen/gen.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "hdb/hdb_if.h"
#include "sfv/sfv_hint_managers.h"
#include "internal_error_of.h"
#include "tamxi/tamxi.h"

namespace {

namespace fs = std::filesystem;

// The current directory is moved into the project's folder for each test, because the dumps and
// the tests both use relative file names. The tree is built once per test on top of what the base
// fixture made; tests add names, components and pins to it as they need them.
class VeskDumpPartitions : public PostUniquifyTest {
protected:
    void SetUp() override {
        PostUniquifyTest::SetUp();
        // Taken before the move, so that TearDown can go back first and the base fixture is torn
        // down from the directory it was set up in.
        old_dir = fs::current_path();
        fs::current_path(project.dir());
        // |u_ip (a sealed Brennic IP), |u_plain, |u_foreign (another vendor's
        // sealed source) with |u_foreign|u_inner below it.
        ip = add_child(top, "u_ip");
        plain = add_child(top, "u_plain");
        foreign = add_child(top, "u_foreign");
        inner = add_child(foreign, "u_inner");
        // Ties each partition's gate hierarchy to that partition's own namespace, so a name added
        // through one partition's names belongs to it and not to the top.
        for (VESK_TEST_PARTITION* t : {&top, &ip, &plain, &foreign, &inner}) {
            hierarchy_of(*t)->set_namespace(t->names);
            HDB_INSTANCE_NAME* iname = t->partition->get_instance_name();
            // A component that the base fixture has already set stays; one is made, under the
            // partition's name, just where it is absent.
            if (iname->get_source_component() == nullptr)
                iname->set_source_component(iname->get_namespace()->create_component(t->partition->get_name()));
        }
        // Two flags mark the sealed Brennic IP, while u_foreign and u_inner get the general flag
        // alone. That difference is what makes the writer seal u_ip's text but put a comment or
        // nothing for the other two.
        ip.partition->get_instance_name()->set_flag(HDB_INSTANCE_NAME_FLAG_ENCRYPTED);
        ip.partition->get_instance_name()->set_flag(HDB_INSTANCE_NAME_FLAG_ENCRYPTED_IP);
        foreign.partition->get_instance_name()->set_flag(HDB_INSTANCE_NAME_FLAG_ENCRYPTED);
        // The child is flagged like its parent u_foreign, which gives the routing table a sealed
        // source below a sealed parent.
        inner.partition->get_instance_name()->set_flag(HDB_INSTANCE_NAME_FLAG_ENCRYPTED);
    }
    void TearDown() override {
        fs::current_path(old_dir);
        PostUniquifyTest::TearDown();
    }
    // Finds the gate-level model in the partition's state under a fixed key and uses the cast
    // result at once, so the partition must already hold such a netlist.
    static CDB_SGATE_HIERARCHY* hierarchy_of(VESK_TEST_PARTITION& t) {
        return lomb_model_cast<CDB_SGATE_LOMB_MODEL>(t.partition->get_state().find("sgate_netlist"))
            ->get_sgate_hierarchy();
    }
    // Gives an empty string both for an empty file and for one that cannot be opened. A comparison
    // with "" therefore does not tell the two apart; where absence matters, the tests ask the file
    // system.
    static std::string read(const std::string& file) {
        std::ifstream in(file);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path old_dir;
    VESK_TEST_PARTITION ip, plain, foreign, inner;
};

// The header line of a written module.
std::string header(const std::string& module) { return "\n\n// Definition of module " + module + "\n"; }
const char* kNotSupported = "// Dumping of encrypted non-Brennic IPs is currently not supported.\n";

// Writes one module named m_x per row into two string streams and checks both of them. Text that
// reaches the wrong stream thus fails the row even when the right stream was filled as well.
TEST_F(VeskDumpPartitions, ModuleWriterRoutesEachPartitionByItsSourceAndTheDump) {
    // The default record asks for no sealing of the whole hand-off, so rows that use it show what
    // the partition's own flags bring about.
    VESK_HDL_DUMP_ENCRYPTION none;
    VESK_HDL_DUMP_ENCRYPTION sasic_sealed;
    sasic_sealed.has_encrypted_brennic_ip = true;
    sasic_sealed.encrypt_for_torvane_handoff = true;
    enum WHERE { PLAIN, SEALED, COMMENT, NOTHING };
    struct CASE {
        const char* what;
        VESK_TEST_PARTITION* partition;
        // Chooses between the formal dump (true) and the hand-off (false). With the same sealing
        // record, u_plain goes to the sealed stream for false and stays plain text for true.
        bool fv_form;
        const VESK_HDL_DUMP_ENCRYPTION* record;
        WHERE where;
    };
    // u_foreign and u_inner carry the same flag and differ in their parent: below the plain top a
    // comment is written, below the sealed u_foreign nothing is. A sealed subtree so leaves one
    // comment at its root. Sealing the whole hand-off does not change the comment for u_foreign.
    const std::vector<CASE> cases = {
        {"plain partition", &plain, true, &none, PLAIN},
        {"top partition", &top, true, &none, PLAIN},
        {"sealed Brennic IP", &ip, true, &none, SEALED},
        {"other sealed source below a plain parent", &foreign, true, &none, COMMENT},
        {"other sealed source below a sealed parent", &inner, true, &none, NOTHING},
        {"hand-off sealing everything: plain partition", &plain, false, &sasic_sealed, SEALED},
        {"hand-off sealing everything: other sealed source", &foreign, false, &sasic_sealed, COMMENT},
        {"formal dump ignores the hand-off sealing", &plain, true, &sasic_sealed, PLAIN},
        {"hand-off without sealing options", &plain, false, &none, PLAIN},
    };
    for (const CASE& c : cases) {
        // Fresh streams for each row, since the checks compare whole contents and the output of an
        // earlier row would count against a later one.
        std::ostringstream plain_out, sealed_out;
        VDUMP_SGATE_DUMPER_ARGS args(c.fv_form);
        vesk_write_partition_module_definition(*impl, *c.partition->partition, plain_out, sealed_out, "m_x", args, ".",
                                               SYNTH::SFV::VERIFICATION_STATE::POST_ELAB, *c.record);
        const std::string p = plain_out.str(), s = sealed_out.str();
        switch (c.where) {
        case PLAIN:
            // With a start position of 0, rfind can match at the very beginning alone, so this is
            // a test for a prefix: nothing may come before the header.
            EXPECT_EQ(p.rfind(header("m_x"), 0), 0u) << c.what << ": " << p;
            EXPECT_NE(p.find("\nmodule m_x"), std::string::npos) << c.what << ": the netlist follows";
            EXPECT_EQ(s, "") << c.what;
            break;
        case SEALED:
            EXPECT_EQ(p, "") << c.what;
            // The sealed stream is still readable at this point. Encrypting it is a later step,
            // which is why the header can be compared directly.
            EXPECT_EQ(s.rfind(header("m_x"), 0), 0u) << c.what << ": " << s;
            break;
        case COMMENT:
            EXPECT_EQ(p, header("m_x") + kNotSupported) << c.what;
            EXPECT_EQ(s, "") << c.what;
            break;
        case NOTHING: EXPECT_EQ(p + s, "") << c.what; break;
        }
    }
}

// The hierarchical dump writes each partition's file on its own; the sealed
// file of a partition from a Brennic IP holds that partition's module alone,
// and a later plain partition gets no sealed file repeating it.
TEST_F(VeskDumpPartitions, HierarchicalDumpSealsEachIpPartitionOnItsOwn) {
    // Sealing takes its key from this setting, so it must be set before the dump runs. The same 64
    // hex digits open the sealed file further down.
    const std::string key(64, 'c');
    cfg_set_value("enc_zek_key", key);
    VDUMP_SGATE_DUMPER_ARGS args(true);
    // The module names have to be in the arguments before the dump, and name_of below looks them
    // up in the same map. The expected file names and headers then follow the map instead of being
    // spelled out here.
    args.hierarchy_to_workspace_naming = vesk_build_workspace_module_names(*impl, *top.partition);
    ASSERT_TRUE(
        vesk_write_hier_fv_dump_files(*impl, *top.partition, SYNTH::SFV::VERIFICATION_STATE::POST_ELAB_HIER, args));
    auto name_of = [&](VESK_TEST_PARTITION& t) {
        return vesk_lookup_workspace_module_name(*impl, args.hierarchy_to_workspace_naming, *t.partition);
    };
    auto plain_file = [&](VESK_TEST_PARTITION& t) {
        return SYNTH::SFV::get_verilog_file_name_for_module(SYNTH::SFV::VERIFICATION_STATE::POST_ELAB_HIER, name_of(t),
                                                            false);
    };
    auto sealed_file = [&](VESK_TEST_PARTITION& t) {
        return SYNTH::SFV::get_encrypted_verilog_file_name_for_module(SYNTH::SFV::VERIFICATION_STATE::POST_ELAB_HIER,
                                                                      name_of(t), false);
    };
    std::string text, kind, error;
    // Opening with the configured key shows that the file was really sealed with it, and gives
    // back the text for the checks that follow.
    ASSERT_TRUE(enc_open(read(sealed_file(ip)), key, &text, &kind, &error)) << error;
    EXPECT_EQ(text.rfind(header(name_of(ip)), 0), 0u) << text;
    // The second search starts one character after the first hit, so npos means no second header.
    // A text without any header would pass too, as npos + 1 wraps to 0; the prefix check above
    // rules that out.
    EXPECT_EQ(text.find("Definition of module", text.find("Definition of module") + 1), std::string::npos)
        << "one module only: " << text;
    // A missing file and an empty one are both accepted here, since read gives "" for either.
    EXPECT_EQ(read(plain_file(ip)), "") << "nothing of the IP in plain text";
    for (VESK_TEST_PARTITION* t : {&top, &plain}) {
        // Existence is asked for and not contents, because a plain partition must not leave even
        // an empty sealed file behind.
        EXPECT_FALSE(fs::exists(sealed_file(*t))) << t->partition->get_name();
        EXPECT_EQ(read(plain_file(*t)).rfind(header(name_of(*t)), 0), 0u) << t->partition->get_name();
    }
    nlohmann::json tree = nlohmann::json::parse(read(
        SYNTH::SFV::get_hier_dump_json_file_path(SYNTH::SFV::VERIFICATION_STATE::POST_ELAB_HIER, "hier_dump", false)));
    // The five are the top, u_ip, u_plain, u_foreign and u_inner: the JSON tree lists sealed
    // partitions too, although their modules are not in plain text.
    EXPECT_EQ(tree["hierarchies"].size(), 5u);
}

// An output folder that cannot be made is the user's to mend: an error names
// the file and the step fails, instead of ending the run.
TEST_F(VeskDumpPartitions, UnwritableOutputFolderFailsTheDumpWithAnError) {
    // A regular file now holds the name that the output folder needs, so making the folder fails
    // whatever rights the user has. The temporary stream closes at the end of the statement, which
    // leaves the file in place for the calls below.
    std::ofstream("blocker") << "a file where the folder would go";
    cfg_set_value("sfv_directory", "blocker");
    VDUMP_SGATE_DUMPER_ARGS args(true);
    // The name is asked for after the folder setting has changed, so that it follows the blocked
    // folder.
    const std::string path =
        SYNTH::SFV::get_verilog_file_name_for_module(SYNTH::SFV::VERIFICATION_STATE::POST_ELAB, "m", false);
    VESK_COMPONENT_NETLIST_PAIRS pairs;
    EXPECT_FALSE(vesk_write_partition_hdl_files(*impl, *top.partition, pairs, path, path + ".sealed",
                                                SYNTH::SFV::VERIFICATION_STATE::POST_ELAB, args));
    args.hierarchy_to_workspace_naming = vesk_build_workspace_module_names(*impl, *top.partition);
    EXPECT_FALSE(
        vesk_write_hier_fv_dump_files(*impl, *top.partition, SYNTH::SFV::VERIFICATION_STATE::POST_ELAB_HIER, args));
    // Two calls failed and two errors are expected in all, so the hierarchical dump must not
    // report one for each of its five partitions.
    EXPECT_EQ(msg_get_default_report()->find("EVESK_HANDOFF_FILE").size(), 2u);
}

// The dump climbs from "bare" to u_plain for the names, but the file is called after the partition
// that was asked for: bare_t.hdb. Dumping u_plain itself must then give the same bytes under the
// other file name.
TEST_F(VeskDumpPartitions, PartitionWithoutNamesDumpsTheNearestAncestorsAsTabbedJson) {
    // A child with no namespace of its own; a name that is not UTF-8 in the
    // top's namespace.
    TARN_PARTITION* bare =
        design->create_partition(plain.partition, "bare", plain.partition->get_instance_name()->create_name("u_bare"));
    // If the new partition had a namespace of its own, that one would be dumped and the climb to
    // the parent would go untested.
    ASSERT_FALSE(bare->has_hdb());
    // The byte 0xff cannot occur in UTF-8. The underscore after it also ends the hex escape, as it
    // is not a hex digit.
    plain.name("odd\xff_name");
    vesk_dump_partition_hdb(*impl, *bare, "t");
    const std::string text = read("bare_t.hdb");
    // With exceptions turned off, bad JSON comes back as a discarded value, and the assertion can
    // then print the text that failed to parse.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(value.is_discarded()) << text;
    // dump() leaves characters outside ASCII as raw UTF-8 by default, so the replacement character
    // is searched for as its three bytes EF BF BD and not as an escape.
    EXPECT_NE(value.dump().find("odd\xef\xbf\xbd_name"), std::string::npos) << "the stray byte becomes U+FFFD";
    EXPECT_EQ(text.rfind("{\n\t\"", 0), 0u) << "one tab per level, none at the outermost";
    // The namespace dumped is the parent's own, not the top's.
    vesk_dump_partition_hdb(*impl, *plain.partition, "t");
    EXPECT_EQ(read("bare_t.hdb"), read(plain.partition->get_name() + "_t.hdb"));
}

// A names dump file that cannot be created is skipped with a warning; the
// other files are written all the same.
TEST_F(VeskDumpPartitions, NamesDumpFileInTheWayIsAWarningAndTheOthersAreWritten) {
    plain.name("r");  // |r in u_plain's own namespace
    // A directory under the file's name makes opening that file for writing fail, while the other
    // two names stay free.
    fs::create_directory("hdb_options_t.txt");
    vesk_dump_names_assignments_options(*impl, "t");
    const std::vector<MSG_RECORD> warnings = msg_get_default_report()->find("WVESK_DEBUG_DUMP");
    // One warning in all: the files that could be written must not add any.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].text.find("hdb_options_t.txt"), std::string::npos) << warnings[0].text;
    EXPECT_NE(read("hdb_names_t.txt").find("Name |r - #options 0\n"), std::string::npos) << read("hdb_names_t.txt");
    EXPECT_TRUE(fs::is_regular_file("hdb_assignments_t.txt"));
}

// The assignment listing of a partition: per source component of its
// namespace, per section of that component, its assignments; a component
// without assignments gets its line alone.
TEST_F(VeskDumpPartitions, AssignmentListingIsGroupedByComponentAndSection) {
    HDB_SOURCE_COMPONENT* alu = plain.names->create_component("alu");
    plain.names->create_component("idle");
    HDB_CREATE_ASGN_INFO keep;
    keep.section_kind = ACF_SECTION_TYPE_ENTITY;
    keep.section_name = "alu";
    keep.variable = 1;
    keep.value = "ON";
    // A copy of the first request, so the variable stays the same and the two assignments differ
    // in section kind, section name and value.
    HDB_CREATE_ASGN_INFO place = keep;
    place.section_kind = ACF_SECTION_TYPE_INSTANCE;
    place.section_name = "";  // a section of the component not named after it
    place.value = "OFF";
    // The returned pointers are kept because the listing prints the address of each assignment,
    // and the expected lines are built from these.
    const HDB_ASSIGNMENT* first = hdb_component_create_assignment_in_subsection(alu, keep);
    const HDB_ASSIGNMENT* second = hdb_component_create_assignment_in_subsection(alu, place);
    ASSERT_TRUE(first && second);

    std::vector<std::string> lines;
    // The debug output is collected between these calls alone. The lines go into a local vector,
    // so the capture must be taken off again before the test ends, and the level is put back so
    // that later tests are not affected.
    msg_debug_capture(&lines);
    MSG_D::set_level("VESK", 2);
    vesk_dump_partition_assignments(*impl, *plain.partition, *impl->get_sgate_model_for_partition(plain.partition));
    msg_debug_capture(nullptr);
    MSG_D::reset_levels();
    // Formats the address with %p to match the listing, which ties a line to one particular object
    // and not just to an assignment that reads the same.
    auto found = [](const HDB_ASSIGNMENT* a) {
        char address[32];
        std::snprintf(address, sizeof address, "%p", static_cast<const void*>(a));
        return "------> * Found assignment (" + std::string(address) + ") " + vesk_assignment_to_string(a);
    };
    const std::vector<std::string> want = {
        "----- Assignments for partition |u_plain",
        "--> Assignments for source component alu",
        std::string("----> Assignments for section ") + acf_get_section_name(ACF_SECTION_TYPE_ENTITY),
        found(first),
        std::string("----> Assignments for section ") + acf_get_section_name(ACF_SECTION_TYPE_INSTANCE),
        found(second),
        "--> Assignments for source component idle",
        "----- End assignments for partition |u_plain",
    };
    std::vector<std::string> got;
    // Keeps the lines the listing is judged by and cuts each at its first dash, dropping any
    // prefix in front. Both spellings are needed: the closing line says "End assignments for" with
    // a small a.
    for (const std::string& line : lines)
        if (line.find("Assignments for") != std::string::npos || line.find("assignments for") != std::string::npos ||
            line.find("Found assignment") != std::string::npos)
            got.push_back(line.substr(line.find("-")));
    EXPECT_EQ(got, want);
}

// Each partition is listed by its own short name, without path or indent: u_inner follows its
// parent u_foreign as plain "u_inner". The top's name is asked of the design, since the base
// fixture chose it.
TEST_F(VeskDumpPartitions, RtlHierarchyListsThePartitionTreeInPreOrder) {
    vesk_dump_rtl_hierarchy(*impl);
    const std::string top_name = design->get_top_partition()->get_name();
    EXPECT_EQ(read("RTL_hierarchy.out"), top_name + "\nu_ip\nu_plain\nu_foreign\nu_inner\n");
}

// The debug-fabric endpoints after elaboration: every partition below the
// top with a netlist and a component is handed on with its interfaces'
// pins; the top and a partition without a component are not. The hand-off
// after technology mapping gathers nothing.
TEST_F(VeskDumpPartitions, DebugFabricEndpointsComeFromThePartitionsBelowTheTop) {
    // The tree holds the sealed u_ip, and sealing fails without a key, which would make the
    // hand-off itself fail.
    cfg_set_value("enc_zek_key", std::string(64, 'c'));
    // The endpoints are reached through free functions and not through the fixture, so what an
    // earlier test gathered has to be cleared first.
    SYNTH::SFV::reset_all_hint_managers(true);
    HDB_INSTANCE_NAME* root = plain.partition->get_instance_name();
    hierarchy_of(plain)->set_instance_name(root);
    // The interface has the single port d. Pin d of u_plain matches it and becomes an endpoint,
    // while pin e belongs to no interface and must not show up.
    HDB_IF_INTERFACE conduit("conduit", HDB_IF_INTERFACE::CONDUIT);
    conduit.get_ports().add("d");
    HDB_IF_JSON::describe(root->get_namespace(), conduit);
    CDB_SGATE_IO* d = plain.pin("d", CDB_IO_INPUT);
    plain.pin("e", CDB_IO_INPUT);  // in no interface
    // Takes the component from u_foreign but leaves u_inner below it alone. The expected list then
    // lacks u_foreign and still has u_inner, so each partition is judged by itself and not with
    // its subtree.
    impl->set_sgate_component_for_partition(foreign.partition, nullptr);

    // The call with 4 comes first, while nothing has been gathered yet, so the empty list after it
    // shows that this hand-off adds nothing.
    ASSERT_TRUE(vesk_write_post_elab_fv_files(*impl, *top.partition, 4)) << ::testing::PrintToString(error_names());
    EXPECT_TRUE(SYNTH::SFV::debug_fabric_partitions().empty());
    ASSERT_TRUE(vesk_write_post_elab_fv_files(*impl, *top.partition, 1));
    // u_ip and u_inner are listed although they have no interface pins; the endpoint list below
    // has just the one entry from u_plain.
    EXPECT_EQ(SYNTH::SFV::debug_fabric_partitions(), (std::vector<std::string>{"u_ip", "u_plain", "u_inner"}));
    const std::vector<SYNTH::SFV::DEBUG_FABRIC_ENDPOINT> endpoints = SYNTH::SFV::debug_fabric_endpoints();
    ASSERT_EQ(endpoints.size(), 1u);
    EXPECT_EQ(endpoints[0].partition, "u_plain");
    EXPECT_EQ(endpoints[0].interface_type, "conduit");
    EXPECT_EQ(endpoints[0].port, "d");
    EXPECT_EQ(endpoints[0].pin, d->get_instance_name()->get_short_hpath());
    // A second elaboration's hand-off replaces what the first gathered.
    ASSERT_TRUE(vesk_write_post_elab_fv_files(*impl, *top.partition, 1));
    EXPECT_EQ(SYNTH::SFV::debug_fabric_endpoints().size(), 1u);
    // Takes back the description registered above under this namespace, so that it does not stay
    // behind for other tests.
    HDB_IF_JSON::forget(root->get_namespace());
}

// Generated IP in a design-model database: top holds u_gen (generated,
// with u_sub, generated too, inside it), u_tcl (its generator gives a
// snippet), u_skip (generated, but its generator asks to be skipped) and
// u_plain (nothing recorded).
class VeskDdmIpHints : public VeskDumpPartitions {
protected:
    void SetUp() override {
        VeskDumpPartitions::SetUp();
        DDM_MODULE* top_module = DDM_MODULE::allocate(&db, "top");
        db.set_top_module(top_module);
        DDM_MODULE* gen = DDM_MODULE::allocate(&db, "gen");
        DDM_MODULE* sub = DDM_MODULE::allocate(&db, "sub");
        DDM_MODULE* tcl = DDM_MODULE::allocate(&db, "tclm");
        DDM_MODULE* skip = DDM_MODULE::allocate(&db, "skipm");
        DDM_MODULE* plain_module = DDM_MODULE::allocate(&db, "plain");
        DDM_INSTANCE::allocate(top_module, gen, "u_gen");
        // Placed inside gen and not in the top module, so the instance path is u_gen/u_sub, the
        // name under which its generator data is recorded.
        DDM_INSTANCE::allocate(gen, sub, "u_sub");
        DDM_INSTANCE::allocate(top_module, tcl, "u_tcl");
        DDM_INSTANCE::allocate(top_module, skip, "u_skip");
        DDM_INSTANCE::allocate(top_module, plain_module, "u_plain");
    }
    // The flow switch belongs to no object of the fixture, so it is put back here. TearDown also
    // runs after a failed assertion, which a reset at the end of the test body would not survive.
    void TearDown() override {
        vesk_set_structured_asic_flow(false);
        VeskDumpPartitions::TearDown();
    }
    // Records generator data under an instance path such as "u_gen/u_sub". The snippet is stored
    // inside the data under the same path, and an empty one is not stored at all.
    void record(const std::string& name, bool generated, bool skip = false, const std::string& snippet = "") {
        auto info = std::make_shared<TAMXI_COMMAND_INFO>();
        info->set_generated_ip(generated);
        info->set_skip_verification(skip);
        if (!snippet.empty()) info->set_verification_tcl(name, snippet);
        impl->set_generator_command_info(0, name, info, true);
    }
    std::string hints() { return read("verification/post_elab/zek_tamsel_hints.tcl"); }

    DDM_DB db{"d"};
};

// Both u_gen and u_gen/u_sub are generated, yet u_gen alone is named, as the outer instance covers
// the inner one. The snippet of u_tcl is copied word for word ahead of the generated instances,
// although u_tcl is not marked as generated, and u_skip is left out.
TEST_F(VeskDdmIpHints, OutermostGeneratedInstancesAndSnippetsAreHinted) {
    record("u_gen", true);
    record("u_gen/u_sub", true);
    record("u_tcl", false, false, "zek_blackbox u_tcl");
    record("u_skip", true, true);
    vesk_write_generated_ip_fv_hints(*impl, &db);
    EXPECT_EQ(hints(),
              "# Generated IP for formal verification\n"
              "zek_blackbox u_tcl\n"
              "zek_generated_instance \"u_gen\"\n");
    // The structured-ASIC flow does not honour the skip mark.
    vesk_set_structured_asic_flow(true);
    vesk_write_generated_ip_fv_hints(*impl, &db);
    EXPECT_NE(hints().find("zek_generated_instance \"u_skip\"\n"), std::string::npos) << hints();
}

// With nothing recorded the file is still written and holds its heading alone. A null database is
// a caller's mistake, reported as an internal error whose text must contain "db".
TEST_F(VeskDdmIpHints, NothingRecordedGivesEmptyListsAndNoDatabaseIsAnInternalError) {
    vesk_write_generated_ip_fv_hints(*impl, &db);
    EXPECT_EQ(hints(), "# Generated IP for formal verification\n");
    EXPECT_NE(internal_error_of([&] { vesk_write_generated_ip_fv_hints(*impl, nullptr); }).find("db"),
              std::string::npos);
}

// A source file with a path and a file-library kind, for the library test.
class TEST_SOURCE_FILE : public BASEX_SRC_FILE {
public:
    TEST_SOURCE_FILE(std::string path, int fio_type) : m_path(std::move(path)), m_fio_type(fio_type) {}
    bool get_argument_value(int, std::string&) const override { return false; }
    // The comma operator stores the path first and then gives true as the result.
    bool get_fullpath(std::string& out) const override { return out = m_path, true; }
    std::string get_filename() const override { return m_path; }
    std::string get_unmodified_filename() const override { return m_path; }
    int get_type() const override { return 7; }
    std::string get_library() const override { return ""; }
    int get_fio_type() const override { return m_fio_type; }
    int get_fio_user_type() const override { return m_fio_type; }
    bool test_flag(int) const override { return false; }
    void set_flag(int) override {}
    void clear_flag(int) override {}
    bool is_compiler_file() const override { return false; }

private:
    std::string m_path;
    int m_fio_type;
};

// A file must pass on both kind and place. x.tdf and x.v lie in the same installation folder and
// just the first counts, while g.tdf has the right kind but lies in the generated folder of the
// project.
TEST(VeskGeneratedIpHintsDdm, LibrarySourceFileIsATrellFileOutsideTheGeneratedFolder) {
    gen_set_torvane_path("/opt/tv");
    gen_set_project_dir_path("/home/p/");
    // Cleared so that library folders set by another test cannot make /elsewhere count.
    gen_set_user_library_paths("");
    const struct {
        const char* path;
        int fio_type;
        bool library;
    } cases[] = {
        {"/opt/tv/libraries/x.tdf", FIO_FILE_TYPE_TDF, true},   {"/home/p/src/x.tdf", FIO_FILE_TYPE_TDF, true},
        {"/home/p/tmp-tamsel/g.tdf", FIO_FILE_TYPE_TDF, false}, {"/opt/tv/libraries/x.v", FIO_FILE_TYPE_VERILOG, false},
        {"/elsewhere/x.tdf", FIO_FILE_TYPE_TDF, false},
    };
    for (const auto& c : cases) {
        TEST_SOURCE_FILE file(c.path, c.fio_type);
        EXPECT_EQ(vesk_is_library_source_file(&file), c.library) << c.path;
    }
    // A null file is an ordinary "no" and not an error.
    EXPECT_FALSE(vesk_is_library_source_file(nullptr));
}

}  // namespace
