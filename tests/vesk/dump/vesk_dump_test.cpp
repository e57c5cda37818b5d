// The SDC dump of the netlist constraints (read back by Tcl), the workspace
// module names of the hierarchical formal-verification dump (against MD5
// digests worked out apart), and the sealing of hand-off text.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "cfg/cfg.h"
#include "dump/vesk_dump.h"
#include "enc/enc.h"
#include "gen/gen.h"
#include "tamxi/tamxi.h"
#include "internal_error_of.h"
#include "ncon/cdb_constraints_base_sys.h"
#include "quiet_messages.h"
#include "rusk/rusk.h"
#include "sgate/sgate.h"

namespace {

// The digest is read after finalize, which completes the sum. It is 32 hex characters long, a
// length the 64-character name limit below depends on.
std::string md5(const std::string& text) {
    RUSK_MD5 m;
    m.update(text);
    m.finalize();
    return m.hex_digest();
}

// Takes no table, because the dump writes whatever the constraint manager holds at the time of the
// call.
std::string sdc_text() {
    std::ostringstream out;
    vesk_write_cdb_constraints_sdc(out);
    return out.str();
}

// Sources the SDC text in a fresh Tcl interpreter whose commands record
// their argument lists; the recorded lists, one per command.
std::vector<std::vector<std::string>> source_in_tcl(const std::string& sdc, std::string* error = nullptr,
                                                    const char* more_stubs = "") {
    // A new interpreter for each call, so stubs and recorded commands do not carry over. Each way
    // out of the function deletes it.
    Tcl_Interp* interp = Tcl_CreateInterp();
    // Each proc body is built in double quotes inside the loop: $c is filled in when the proc is
    // defined, while the escaped bracket and \$args wait for the call. Running "keep a b" so
    // appends the list {keep a b} to ::calls.
    const char* stubs =
        "set ::calls {}\n"
        "foreach c {set_false_path set_max_delay create_clock set_multicycle_path keep} {\n"
        "  proc $c args \"lappend ::calls \\[linsert \\$args 0 $c\\]\"\n"
        "}\n";
    EXPECT_EQ(Tcl_Eval(interp, stubs), TCL_OK);
    // Runs after the general stubs, so a test can replace one of them with a version that has its
    // own argument list.
    EXPECT_EQ(Tcl_Eval(interp, more_stubs), TCL_OK);
    std::vector<std::vector<std::string>> calls;
    if (Tcl_Eval(interp, sdc.c_str()) != TCL_OK) {
        // The message belongs to the interpreter and has to be copied before that is deleted. The
        // caller sees an empty list, even if some commands had been recorded before the failure.
        if (error) *error = Tcl_GetStringResult(interp);
        Tcl_DeleteInterp(interp);
        return calls;
    }
    Tcl_Obj* list = Tcl_GetVar2Ex(interp, "::calls", nullptr, 0);
    int n = 0;
    Tcl_Obj** items = nullptr;
    // The element array stays the property of the list object and is not freed here. Its strings
    // are copied into std::string before the interpreter goes.
    Tcl_ListObjGetElements(interp, list, &n, &items);
    for (int i = 0; i < n; ++i) {
        int m = 0;
        Tcl_Obj** words = nullptr;
        Tcl_ListObjGetElements(interp, items[i], &m, &words);
        std::vector<std::string> call;
        for (int k = 0; k < m; ++k) call.emplace_back(Tcl_GetString(words[k]));
        calls.push_back(call);
    }
    Tcl_DeleteInterp(interp);
    return calls;
}

// The constraint table is shared by the whole process, so it is emptied before and after each
// test.
class VeskSdcDump : public ::testing::Test {
protected:
    void SetUp() override { CDB_CONSTRAINTS_MGR::reset(); }
    void TearDown() override { CDB_CONSTRAINTS_MGR::reset(); }
    // Bound when the fixture is constructed, before SetUp resets the manager, and used again after
    // each reset in the loop over hostile values. A reset must therefore empty this same table and
    // not put another in its place.
    CDB_CONSTRAINTS_T& db = CDB_CONSTRAINTS_MGR::get();
};

TEST_F(VeskSdcDump, EmptyTableGivesTheHeaderAlone) {
    EXPECT_EQ(sdc_text(), "# This is an auto-generated SDC dump\n");
}

TEST_F(VeskSdcDump, WritesOneLinePerConstraintInTheDocumentedForm) {
    CDB_CONSTRAINTS_CLK r("a|r"), b("b"), c("c");
    // A constraint is addressed by the first argument together with the index returned here; every
    // later call on it needs both.
    size_t k = db.add_constraint(1, "set_false_path");
    db.edit_constraint(1, k).origin = "top.sdc";
    db.edit_constraint(1, k).line = 12;
    db.add_entry_target(1, k, "-from", &r);
    db.add_entry_target(1, k, "-to", &b);
    db.add_entry_target(1, k, "-through", &c);
    size_t m = db.add_constraint(2, "set_max_delay");
    CDB_CONSTRAINT& d = db.edit_constraint(2, m);
    d.origin = "x.sdc";
    d.line = 3;
    // Named options come out sorted by name and not in the order set here. One without a value is
    // written as its name alone, and true is written as 1. The blank value is kept, which explains
    // the four spaces after -blank: a separator, the two blanks, a separator.
    d.options[""] = CDB_CONSTRAINT::VALUE(std::string("5"));
    d.options["-flag"] = std::nullopt;
    d.options["-count"] = CDB_CONSTRAINT::VALUE(int32_t(7));
    d.options["-on"] = CDB_CONSTRAINT::VALUE(true);
    d.options["-blank"] = CDB_CONSTRAINT::VALUE(std::string("  "));
    d.options["-ratio"] = CDB_CONSTRAINT::VALUE(0.5f);
    db.add_target(2, m, &r);  // no entry: one positional entry
    EXPECT_EQ(sdc_text(),
              "# This is an auto-generated SDC dump\n"
              "# top.sdc:12\n"
              "set_false_path -from {(#clk)a|r} -to {(#clk)b} -through {(#clk)c}\n"
              "# x.sdc:3\n"
              // The empty-named option is written once, as its value.
              "set_max_delay {5} {(#clk)a|r} -blank    -count 7 -flag -on 1 -ratio 0.5\n");
}

// A constraint without a line number keeps its command off the comment
// line, and values that would break the file read back as they are.
TEST_F(VeskSdcDump, TclReadsEveryValueAndNameBackUnchanged) {
    // Each value would do harm if written bare: a lone brace unbalances the text, a newline ends
    // the command, $ and [ start a substitution ("exit 3" would end the test process), a space
    // splits the word and a backslash escapes what follows it.
    const std::vector<std::string> hostile = {"a}b", "x\ny", "$env(HOME)", "[exit 3]", "p q", "\\", "{"};
    for (const std::string& v : hostile) {
        CDB_CONSTRAINTS_MGR::reset();
        // The value also becomes part of the clock's name, so option values and object names are
        // both tried.
        CDB_CONSTRAINTS_CLK clk("clk" + v);
        size_t k = db.add_constraint(1, "set_false_path");
        db.edit_constraint(1, k).origin = "no_line.sdc";
        db.edit_constraint(1, k).options["-comment"] = CDB_CONSTRAINT::VALUE(v);
        db.add_entry_target(1, k, "-from", &clk);
        std::string error;
        // -from takes a list of objects, as the SDC command does.
        auto calls = source_in_tcl(sdc_text(), &error,
                                   "proc set_false_path {c cv f fv} {lappend ::calls [list set_false_path $c $cv $f {*}$fv]}");
        // The stub takes exactly four arguments, so a value that falls apart into more words stops
        // the script with an error. A command swallowed by the comment line records nothing and
        // gives no error; the count catches both.
        ASSERT_EQ(calls.size(), 1u) << "value " << v << ": " << error << "\n" << sdc_text();
        EXPECT_EQ(calls[0], (std::vector<std::string>{"set_false_path", "-comment", v, "-from", "(#clk)clk" + v}))
            << sdc_text();
    }
}

TEST_F(VeskSdcDump, TerminalsAreNamedByPortTypeOrIndex) {
    CDB_SGATE_COMB gate;
    CDB_SGATE_ITERM* in = gate.get_iterm(0);
    ASSERT_NE(in, nullptr);
    // Without a usable port type the name falls back on the index, here 3, giving "|_IPORT[3]".
    in->set_port_type(CDB_ILLEGAL_PORT);
    in->set_port_index(3);
    EXPECT_NE(vesk_cdb_constraint_object_name(in).find("|_IPORT[3]"), std::string::npos);
    // The index of 3 is still set, so the missing _IPORT shows that a valid port type goes before
    // it.
    in->set_port_type(CDB_GATE_DATA_INPUT_PORT);
    EXPECT_EQ(vesk_cdb_constraint_object_name(in).find("_IPORT"), std::string::npos);
    EXPECT_EQ(vesk_cdb_constraint_object_name(in).rfind("(#iterm)", 0), 0u);
}

// The dump runs on gate-level constraints: an atom-level target is a broken
// invariant, named by its type.
TEST_F(VeskSdcDump, AtomTargetsAreAnInternalErrorNamingTheirType) {
    // Null pointers are enough, because the cast fixes the type of the target and the message
    // names that type, not an object.
    const std::vector<std::pair<CDB_CONSTRAINT_TARGET, std::string>> cases = {
        {static_cast<const CDB_ATOM_NODE*>(nullptr), "CDB_ATOM_NODE"},
        {static_cast<const CDB_ATOM_ITERM*>(nullptr), "CDB_ATOM_ITERM"},
        {static_cast<const CDB_ATOM_OTERM*>(nullptr), "CDB_ATOM_OTERM"},
    };
    for (const auto& [target, type] : cases)
        EXPECT_NE(internal_error_of([&] { vesk_cdb_constraint_object_name(target); })
                      .find("Unexpected constraint target type (" + type + ") found."),
                  std::string::npos)
            << type;
}

// Looks at the table and not at the written text. After the move from a to b there is still a
// single entry, and its target set holds b in place of a instead of both.
TEST_F(VeskSdcDump, RemovedTargetsLeaveTheDump) {
    CDB_SGATE_COMB a, b;
    size_t k = db.add_constraint(1, "keep");
    db.add_entry_target(1, k, "-to", &a);
    ASSERT_TRUE(db.move_constraints(&a, static_cast<const CDB_SGATE_NODE*>(&b), CONSTRAINTS_PROPAGATION_REASON_WYSIWYG_CELL));
    const auto& entries = db.get_constraint(1, k).entries;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].second, (std::set<CDB_CONSTRAINT_TARGET>{&b}));
}

struct WORKSPACE_CASE {
    const char* what;
    std::string entity, library;
    // The map is sorted by name in rising order, whereas the digest input lists WIDTH before
    // DEPTH, so the parameters are walked from the back.
    std::map<std::string, std::pair<int, std::string>> parameters;
    std::string digest_input;  // empty: not checked
    std::string name;          // expected name; empty: entity + "_" + md5(digest_input)
};

// The digest input is library, entity, then name and value of each parameter, joined by
// underscores; DEVICE_FAMILY is missing from the first one. With no parameters the underscore
// after the entity stays, as in "work_fifo_". RAM_STYLE is dropped while the lower-case "style" is
// kept.
TEST(VeskWorkspaceNames, NameIsEntityAndMd5OfLibraryEntityAndParameters) {
    // 40 characters, an underscore and a 32-character digest make 73, over the limit of 64. The
    // entity is cut to 31, and 31 + 1 + 32 gives exactly 64. The digest is still taken over all
    // 40, so entities that share their first 31 characters keep different names.
    const std::string long_entity(40, 'e');
    const std::vector<WORKSPACE_CASE> cases = {
        {"option words left out, highest name first", "fifo", "work",
         {{"WIDTH", {0, "8"}}, {"DEPTH", {0, "4"}}, {"DEVICE_FAMILY", {0, "x"}}}, "work_fifo_WIDTH_8_DEPTH_4", ""},
        {"no parameters", "fifo", "work", {}, "work_fifo_", ""},
        {"empty library", "fifo", "", {}, "brennic_work_fifo_", ""},
        {"substring match of option words, case-sensitive", "ram", "lib",
         {{"RAM_STYLE", {0, "m"}}, {"style", {0, "s"}}}, "lib_ram_style_s", ""},
        {"long entity cut to 64", long_entity, "work", {}, "work_" + long_entity + "_",
         long_entity.substr(0, 31) + "_" + md5("work_" + long_entity + "_")},
        {"characters outside identifiers", "a|b/c[1].d$", "work", {}, "work_a|b/c[1].d$_",
         "a_b_c_1__d$_" + md5("work_a|b/c[1].d$_")},
    };
    for (const WORKSPACE_CASE& c : cases) {
        // The readable part has each of | / [ ] and . replaced by an underscore while $ stays, but
        // the digest uses the raw name. Two entities that look alike after the replacement so
        // still differ.
        const std::string want = c.name.empty() ? c.entity + "_" + md5(c.digest_input) : c.name;
        EXPECT_EQ(vesk_make_workspace_module_name(c.entity, c.library, c.parameters), want) << c.what;
    }
    EXPECT_EQ(vesk_make_workspace_module_name(long_entity, "work", {}).size(), 64u);
}

TEST(VeskSealing, RoundTripWrongKeyAndChangedStream) {
    const std::string key(64, 'a');
    // Differs from the key in its last digit alone, so the whole key has to matter.
    const std::string other = std::string(63, 'a') + "b";
    const std::string text = "module m(input a, output y);\n  assign y = ~a;\nendmodule\n";
    std::string sealed, error;
    ASSERT_TRUE(enc_seal(text, "verilog", key, &sealed, &error)) << error;
    EXPECT_EQ(sealed.find("assign"), std::string::npos);
    std::string back, kind;
    ASSERT_TRUE(enc_open(sealed, key, &back, &kind, &error)) << error;
    EXPECT_EQ(back, text);
    EXPECT_EQ(kind, "verilog");

    EXPECT_FALSE(enc_open(sealed, other, &back, &kind, &error));
    EXPECT_NE(error.find("wrong key"), std::string::npos) << error;
    std::string changed = sealed;
    // Picks B where an A already stands, so the fifth character from the end is certain to change
    // and is still a letter.
    changed[changed.size() - 5] = changed[changed.size() - 5] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(enc_open(changed, key, &back, &kind, &error));
    std::string relabelled = sealed;
    // The label stands readable in the sealed text. Its replacement has the same seven letters in
    // length, so nothing else in the stream moves and the label alone is to blame for the refusal.
    relabelled.replace(relabelled.find("verilog"), 7, "vhdlxxx");
    EXPECT_FALSE(enc_open(relabelled, key, &back, &kind, &error)) << "the kind is authenticated";
    // An empty key, one that is too short, and one of the right length whose letter g is no hex
    // digit.
    for (const std::string& bad : std::vector<std::string>{"", "abc", std::string(64, 'g')})
        EXPECT_FALSE(enc_seal(text, "verilog", bad, &sealed, &error)) << bad;
}

TEST(VeskSealing, FlowTakesTheKeyFromItsSettingAndFailsWithoutOne) {
    QUIET_MESSAGES quiet;
    // Filled beforehand to show that a failed call empties the output, so a caller cannot go on
    // with old text.
    std::string out = "stale";
    EXPECT_FALSE(ENC_ENCRYPTION_FLOW::encrypt_zek_for_orvo("module m; endmodule", "verilog", &out, "", ""));
    EXPECT_TRUE(out.empty());
    const std::string key = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    cfg_set_value("enc_zek_key", key);
    ASSERT_TRUE(ENC_ENCRYPTION_FLOW::encrypt_zek_for_orvo("module m; endmodule", "verilog", &out, "", ""));
    std::string back, kind, error;
    ASSERT_TRUE(enc_open(out, key, &back, &kind, &error)) << error;
    EXPECT_EQ(back, "module m; endmodule");
    // The structured-ASIC streams have keys of their own.
    EXPECT_FALSE(ENC_ENCRYPTION_FLOW::encrypt_for_sasic_kelvor("x", "verilog", &out, "", ""));
}

TEST(VeskSealing, FailedEncryptionLeavesNoFile) {
    QUIET_MESSAGES quiet;
    const std::string path = ::testing::TempDir() + "/sealed_none.v";
    // A file left by an earlier run would make the last check fail although nothing was written
    // this time.
    std::remove(path.c_str());
    VDUMP_SGATE_DUMPER_ARGS args(true);
    VESK_HDL_DUMP_ENCRYPTION record;
    // Empty text counts as success without a file, unlike the next call, which has text to seal
    // and must report failure.
    EXPECT_TRUE(vesk_write_encrypted_hdl_file(record, "", path, args)) << "no text, nothing to write";
    EXPECT_FALSE(vesk_write_encrypted_hdl_file(record, "module m; endmodule\n", path, args));
    EXPECT_FALSE(std::ifstream(path).good());
}

}  // namespace

namespace {

// Sets all three library places first, since they are held by the process and not by the test. The
// library list is split at semicolons, so /lib/b/y.tdf shows that the last entry counts as well.
TEST(VeskGeneratedIpHints, LibrarySourcesAndGeneratorSnippets) {
    gen_set_torvane_path("/opt/tv");
    gen_set_project_dir_path("/home/p/");
    gen_set_user_library_paths("/lib/a;/lib/b");
    const std::vector<std::pair<std::string, bool>> paths = {
        {"/opt/tv/libraries/x.tdf", true},         // installation
        {"/home/p/src/x.tdf", true},               // project
        {"/home/p/tmp-tamsel/g.tdf", false},       // the project's generated IP never counts
        {"/lib/b/y.tdf", true},                    // the last library entry, without a ";"
        {"/lib/c/y.tdf", false},
        {"/other/z.tdf", false},
    };
    for (const auto& [path, library] : paths) EXPECT_EQ(vesk_is_library_source_path(path), library) << path;

    std::vector<std::string> tcl;
    // A null record is answered with false. The comparison at the end finds one line in the list,
    // so neither refused call may have added anything.
    EXPECT_FALSE(vesk_append_generated_ip_fv_tcl(tcl, nullptr, "u"));
    auto info = std::make_shared<TAMXI_COMMAND_INFO>();
    EXPECT_FALSE(vesk_append_generated_ip_fv_tcl(tcl, info, "u")) << "no snippet for the instance";
    info->set_verification_tcl("u", "zek_blackbox u");
    EXPECT_TRUE(vesk_append_generated_ip_fv_tcl(tcl, info, "u"));
    EXPECT_EQ(tcl, (std::vector<std::string>{"zek_blackbox u"}));
}

}  // namespace
