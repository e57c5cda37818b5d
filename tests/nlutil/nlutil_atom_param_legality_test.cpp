/*
 * Exercises the parameter accessors and the legality checker for atoms, using small in-memory
 * designs as input. A test sets parameters on the design's instance, opens a POSTED object to
 * collect messages, runs an accessor or a check, and then compares the return value with the
 * collected message ids. The checker keeps its verdict inside itself, so get_result() has meaning
 * only after retrieve_atom_parameters(), while check_param() picks the check by atom type and
 * returns the verdict directly. Some tests also change process-wide state, namely the tst records
 * and the cfg switches.
 */
#include <gtest/gtest.h>

#include "nlutil_atom_fixture.h"
#include "atomdef/atomdef_params.h"
#include "internal_error_of.h"
#include "tst/tst.h"

namespace {

// A Dravik block RAM with two of the checked parameters; the other 23 are
// declared without legal-value restrictions beyond one value each.
std::vector<ATOM_PARAM_SPEC> ram_block_params() {
    const char* names[] = {"operation_mode", "ram_block_type", "enable_ecc", "mixed_port_feed_through_mode",
                           "port_a_data_out_clock", "port_a_data_out_clear", "port_a_address_clear",
                           "port_a_read_during_write_mode", "port_b_data_in_clock", "port_b_address_clock",
                           "port_b_write_enable_clock", "port_b_read_enable_clock", "port_b_byte_enable_clock",
                           "port_b_data_out_clock", "port_b_data_out_clear", "port_b_address_clear",
                           "port_b_read_during_write_mode", "clk0_input_clock_enable", "clk0_core_clock_enable",
                           "clk0_output_clock_enable", "clk1_input_clock_enable", "clk1_core_clock_enable",
                           "clk1_output_clock_enable", "ecc_pipeline_stage_enabled", "bist_ena"};
    std::vector<ATOM_PARAM_SPEC> specs;
    int id = 5000;
    // Ids run from 5000 to 5024 in the order of the names. The two overrides below depend on that
    // order.
    for (const char* n : names) specs.push_back({id++, n, WYS_PARAM_DATA_STRING, "none", {"none", "clock0"}});
    // Replaced by position, so operation_mode and ram_block_type must stay the first two names,
    // and the ids written here must match the ones the loop gave them. The legal values mix upper
    // and lower case on purpose, because the tests compare ignoring case.
    specs[0] = {5000, "operation_mode", WYS_PARAM_DATA_ENUM, "single_port", {"SINGLE_PORT", "DUAL_PORT", "ROM"}};
    specs[1] = {5001, "ram_block_type", WYS_PARAM_DATA_STRING, "auto", {"b10k", "auto"}};
    // The one integer parameter. Its default is the trailing 4, not the empty text field.
    specs.push_back({6000, "count", WYS_PARAM_DATA_INT, "", {}, 4});
    return specs;
}

struct RAM_BLOCK : ATOM_DESIGN {
    // Type 11 is the one whose RAM parameters are really checked. Passing another type keeps the
    // same parameters but should switch the check off.
    RAM_BLOCK(CDB_WYSIWYG_TYPE t = 11) : ATOM_DESIGN(t, "dk_ram_block", ram_block_params()) {}
};

// Re-declares two members of the checker as public, so that a test can run the RAM check without
// going through check_param().
struct LEGALITY : NLUTIL_ATOM_PARAM_LEGALITY {
    using NLUTIL_ATOM_PARAM_LEGALITY::append_legal_param_values_for_error_message;
    using NLUTIL_ATOM_PARAM_LEGALITY::retrieve_atom_parameters;
};

}  // namespace

TEST(NlutilAtomParamAccessors, UnusedInAnyCaseIsAbsent) {
    RAM_BLOCK d;
    for (const char* unused : {"UNUSED", "unused", "UnUsed"}) {
        d.set("operation_mode", std::string(unused));
        // Starts non-empty to show that an unused parameter clears the output, whereas an unknown
        // name further down leaves it alone.
        std::string value = "old";
        EXPECT_FALSE(nlutil_get_atom_param_value(d.inst, "operation_mode", value)) << unused;
        EXPECT_EQ(value, "");
        EXPECT_EQ(nlutil_get_atom_string_parameter(d.inst, "operation_mode", "dflt"), "dflt");
    }
    std::string value = "old";
    EXPECT_FALSE(nlutil_get_atom_param_value(d.inst, "no_such", value));
    EXPECT_EQ(value, "old");
    // An empty text counts as a present value: the call returns true. Callers must therefore use
    // the return value, not an empty string, to tell absent from empty.
    d.set("operation_mode", std::string(""));
    EXPECT_TRUE(nlutil_get_atom_param_value(d.inst, "operation_mode", value));
    EXPECT_EQ(value, "");
}

TEST(NlutilAtomParamAccessors, UnsignedParameterTable) {
    // Leading blanks are skipped and the digits that follow are used. "12abc" gives 12 with
    // warning 23461, while "12 " gives 12 silently because only blanks follow. Text that does not
    // start with a digit, signs included, gives the fallback 99 with 23460. Blank text and text
    // equal to default_text, ignoring case, give 99 without a message. The upper limit is
    // 4294967295; 99999999999 is beyond it and falls back to 99.
    struct CASE {
        const char* text;
        const char* default_text;
        unsigned expected;
        MSG_ID warning;  // 0 = none
    } cases[] = {
        {"12", nullptr, 12, 0},       {"  7", nullptr, 7, 0},        {"12abc", nullptr, 12, 23461},
        {"12 x", nullptr, 12, 23461}, {"12 ", nullptr, 12, 0},       {"abc", nullptr, 99, 23460},
        {"", nullptr, 99, 0},         {"   ", nullptr, 99, 0},       {"AUTO", "auto", 99, 0},
        {"-1", nullptr, 99, 23460},   {"+5", nullptr, 99, 23460},    {"99999999999", nullptr, 99, 23460},
        {"4294967295", nullptr, 4294967295u, 0},
    };
    for (const CASE& c : cases) {
        RAM_BLOCK d;
        d.set("ram_block_type", std::string(c.text));
        // Opened after the value is set, so the list holds just what the read posts.
        POSTED posted;
        EXPECT_EQ(nlutil_get_atom_param_uint(d.inst, "ram_block_type", c.default_text, 99), c.expected) << c.text;
        std::vector<MSG_ID> expected_ids;
        if (c.warning) expected_ids.push_back(c.warning);
        EXPECT_EQ(posted_ids(posted), expected_ids) << c.text;
        if (c.warning) {
            EXPECT_EQ(posted.all()[0].location_line, 12);
            EXPECT_NE(posted.all()[0].text.find("\"ram\""), std::string::npos) << posted.all()[0].text;
        }
    }
}

TEST(NlutilAtomParamAccessors, PortsByTypeAndBusIndex) {
    // A port entry is name, direction, width and type number. A width above 1 yields bits named
    // like addr[2].
    ATOM_DESIGN d(30, "cell30", {},
                  {{"clk", 'i', 1, 3}, {"alt_ena", 'i', 1, 41}, {"addr", 'i', 4, 5}, {"q", 'o', 2, 1}});
    EXPECT_EQ(nlutil_get_iport_by_type(d.cell, d.inst, DB_INPUT_PORT_TYPE(3), 0)->get_name(), "clk");
    // A null cell gives the same port, so the instance alone is enough for the lookup.
    EXPECT_EQ(nlutil_get_iport_by_type(nullptr, d.inst, DB_INPUT_PORT_TYPE(3), 0)->get_name(), "clk");
    EXPECT_EQ(nlutil_get_iport_by_type(d.cell, d.inst, DB_INPUT_PORT_TYPE(5), 2)->get_name(), "addr[2]");
    // Without a port of type 8 the atom's port of type 41 serves.
    EXPECT_EQ(nlutil_get_iport_by_type(d.cell, d.inst, DB_INPUT_PORT_TYPE(8), 0)->get_name(), "alt_ena");
    EXPECT_EQ(nlutil_get_iport_by_type(d.cell, d.inst, DB_OUTPUT_PORT_TYPE(1), 1)->get_name(), "q[1]");

    // A port that is no bus reports index 0, the same as bit 0 of a bus, so the index cannot tell
    // the two apart.
    EXPECT_EQ(nlutil_get_atom_port_bus_index(d.cell->find_port("clk")), 0u);
    EXPECT_EQ(nlutil_get_atom_port_bus_index(d.cell->find_port("addr[3]")), 3u);
    EXPECT_EQ(nlutil_get_atom_port_bus_index(d.cell->find_port("q[1]")), 1u);
}

TEST(NlutilAtomParamAccessors, MissingPortIsAnInternalError) {
    ATOM_DESIGN d(30, "cell30", {}, {{"clk", 'i', 1, 3}});
    // Type 7 has no port here and, unlike type 8, nothing stands in for it. The lookup raises an
    // internal error instead of returning null, so callers need no null test.
    std::string error = internal_error_of([&] { nlutil_get_iport_by_type(d.cell, d.inst, DB_INPUT_PORT_TYPE(7), 0); });
    EXPECT_NE(error.find("Can't find inst port"), std::string::npos) << error;
    EXPECT_NE(error.find("of instance ram (atom: cell30)"), std::string::npos) << error;
}

TEST(NlutilAtomParamLegality, RamBlockValuesAreComparedIgnoringCase) {
    RAM_BLOCK d;
    d.set("operation_mode", std::string("Dual_Port"));
    d.set("ram_block_type", std::string("B10K"));
    d.set("enable_ecc", std::string(""));  // empty: not checked
    POSTED posted;
    LEGALITY legality;
    legality.retrieve_atom_parameters(d.inst);
    EXPECT_TRUE(legality.get_result());
    EXPECT_TRUE(posted.all().empty());
}

TEST(NlutilAtomParamLegality, BadRamBlockValueListsTheLegalValues) {
    RAM_BLOCK d;
    d.set("operation_mode", std::string("quad_port"));
    d.set("ram_block_type", std::string("huge"));
    POSTED posted;
    LEGALITY legality;
    legality.retrieve_atom_parameters(d.inst);
    EXPECT_FALSE(legality.get_result());
    // Two messages show that the check goes on after the first bad value. The assertion also
    // guards the indexing below.
    ASSERT_EQ(posted_ids(posted), (std::vector<MSG_ID>{23280, 23280}));
    // Enumerated values in declaration order, string values sorted; lower case.
    EXPECT_EQ(posted.all()[0].text,
              "Illegal value quad_port for operation_mode parameter in WYSIWYG primitive \"ram\" -- value must be "
              "single_port, dual_port or rom");
    EXPECT_EQ(posted.all()[1].text,
              "Illegal value huge for ram_block_type parameter in WYSIWYG primitive \"ram\" -- value must be auto or "
              "b10k");
    EXPECT_EQ(posted.all()[1].location_line, 12);
}

TEST(NlutilAtomParamLegality, OnlyTheDravikBlockRamIsChecked) {
    // check_param hands 6, 7, 43 and 44 to the RAM-block check, which checks
    // type 11 alone; the other types are not checked at all.
    for (CDB_WYSIWYG_TYPE t : {6, 7, 43, 44, 9, 37, 45, 46, 73, 500}) {
        RAM_BLOCK d(t);
        // The same value is rejected for type 11 in the test above, so silence here can come only
        // from the type.
        d.set("operation_mode", std::string("quad_port"));
        POSTED posted;
        NLUTIL_ATOM_PARAM_LEGALITY legality;
        EXPECT_TRUE(legality.check_param(d.inst, 3)) << t;
        // The family is stored even when the type has no check.
        EXPECT_EQ(legality.get_family(), 3);
        EXPECT_TRUE(posted.all().empty()) << t;
        // Calls the RAM check directly, which proves that it tests the type itself and does not
        // rely on check_param() to filter.
        LEGALITY direct;
        direct.retrieve_atom_parameters(d.inst);
        EXPECT_TRUE(direct.get_result()) << t;
    }
}

TEST(NlutilAtomParamLegality, RegressionModeRecordsAcceptedValues) {
    RAM_BLOCK d;
    // The tst records are global, so they are cleared before the test and again after it;
    // otherwise values would leak between tests.
    tst_reset();
    tst_set_regtest_mode(true);
    tst_set_value("General Section", "CDB_SGATE_WYS_PARAMS", "on");
    d.set("operation_mode", std::string("rom"));
    LEGALITY legality;
    legality.retrieve_atom_parameters(d.inst);
    std::vector<std::string> values = tst_get_values("General Section", "CDB_SGATE_WYS_PARAMS");
    // Searched for rather than compared whole, because the records share their key with the "on"
    // setting made above.
    EXPECT_NE(std::find(values.begin(), values.end(), "ram PARAM operation_mode = rom"), values.end());
    tst_reset();
}

TEST(NlutilAtomParamLegality, LegalValueListShapes) {
    struct CASE {
        std::vector<std::string> values;
        const char* expected;
    } cases[] = {{{"A"}, "a"}, {{"A", "B"}, "a or b"}, {{"A", "B", "C"}, "a, b or c"}};
    for (const CASE& c : cases) {
        CDB_ATOM_DEFINITION_ENUM_PARAM def("p", c.values);
        // The prefix must survive: the function appends to the text and does not replace it.
        std::string text = "x: ";
        LEGALITY::append_legal_param_values_for_error_message(&def, &text);
        EXPECT_EQ(text, std::string("x: ") + c.expected);
    }
}

TEST(NlutilAtomParamLegality, AuxiliaryFilesNextToTheDesignFile) {
    // The code file is optional, the table file is not. An empty or UNUSED table name gives 23348,
    // and a name whose file does not exist gives 23347. With code "missing.hex" and an empty table
    // both are posted, the code file first.
    struct CASE {
        const char* code_file;      // nullptr = absent
        const char* table_file;
        bool ok;
        std::vector<MSG_ID> ids;
    } cases[] = {
        {nullptr, "table.hex", true, {}},
        {"code.hex", "table.hex", true, {}},
        {nullptr, "", false, {23348}},
        {nullptr, "UNUSED", false, {23348}},
        {"missing.hex", "", false, {23347, 23348}},
        {nullptr, "gone.hex", false, {23347}},
    };
    for (CDB_WYSIWYG_TYPE t : {254, 378}) {
        for (const CASE& c : cases) {
            ATOM_DESIGN d(t, "aux", {});
            // The content is the end-of-file record of the Intel HEX format. Only these two files
            // are written, so missing.hex and gone.hex cannot be found.
            d.write_file("code.hex", ":00000001FF\n");
            d.write_file("table.hex", ":00000001FF\n");
            // A null entry leaves the parameter unset, which is a different case from setting it
            // to an empty text.
            if (c.code_file) d.set("zeptor_code_hex_file", std::string(c.code_file));
            d.set("parameter_table_hex_file", std::string(c.table_file));
            POSTED posted;
            NLUTIL_ATOM_PARAM_LEGALITY legality;
            EXPECT_EQ(legality.check_param(d.inst, 3), c.ok) << t << " " << c.table_file;
            EXPECT_EQ(posted_ids(posted), c.ids) << t << " " << c.table_file;
            for (const MSG_RECORD& r : posted.all())
                if (r.id == 23347) {
                    bool names_it =
                        r.text.find("with the parameter \"zeptor_code_hex_file\" set to \"missing.hex\"") !=
                            std::string::npos ||
                        r.text.find("with the parameter \"parameter_table_hex_file\" set to \"gone.hex\"") !=
                            std::string::npos;
                    EXPECT_TRUE(names_it) << r.text;
                    // The path is the design file's folder joined with the value.
                    EXPECT_NE(r.text.find((d.dir / "").string()), std::string::npos) << r.text;
                }
        }
    }
}

TEST(NlutilAtomParamLegality, AbsoluteFileNameIsUsedAsItIs) {
    ATOM_DESIGN d(254, "aux", {});
    std::string table = d.write_file("table.hex", ":00000001FF\n");
    d.set("parameter_table_hex_file", table);
    POSTED posted;
    NLUTIL_ATOM_PARAM_LEGALITY legality;
    EXPECT_TRUE(legality.check_param(d.inst, 3));
    EXPECT_TRUE(posted.all().empty());
}

TEST(NlutilAtomParamLegality, SkipSwitchAcceptsAuxiliaryFiles) {
    ATOM_DESIGN d(254, "aux", {});
    // No file is written and no file parameter is set, so acceptance rests on the switch alone.
    cfg_set_on("cdb_sgate_skip_io_aux_check");
    POSTED posted;
    NLUTIL_ATOM_PARAM_LEGALITY legality;
    EXPECT_TRUE(legality.check_param(d.inst, 3));
    EXPECT_TRUE(posted.all().empty());
}
