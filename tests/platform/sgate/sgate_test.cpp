// Gate types as text: the name table, the device types it leaves out, and
// the labels debug lines and dumps print.
#include <gtest/gtest.h>

#include <set>

#include "sgate/sgate.h"

namespace {

// Checks the gate type table against the functions that read it, then the label built from a type
// and a sub-type. The first test walks the table and next the whole range of type numbers, so a
// new type must either get a name or count as a device type. The second runs a list of pairs with
// their exact label text.
TEST(SgateTypes, EveryTypeIsNamedOrADeviceTypeAndNeverBoth) {
    std::set<CDB_SGATE_TYPE> named;
    for (const CDB_SGATE_TYPE_NAME& e : CDB_SGATE_TYPE_NAMES) {
        // The set refuses a second entry of the same type, so its result flags a duplicate row.
        EXPECT_TRUE(named.insert(e.type).second) << "listed twice: " << e.name;
        EXPECT_STREQ(cdb_sgate_type_name(e.type), e.name);
    }
    // The two sides are booleans, so "not equal" demands exactly one of them: named or device. The
    // highest type is included.
    for (CDB_SGATE_TYPE t = 0; t <= CDB_SGATE_MAX_TYPE; ++t)
        EXPECT_NE(named.count(t) == 1, cdb_sgate_type_is_device(t)) << t;
    for (CDB_SGATE_TYPE t : {CDB_SGATE_WYSIWYG_ENUM, CDB_SGATE_WYSIWYG_RAM_BLOCK_ENUM, CDB_SGATE_WYSIWYG_LUTRAM_ENUM,
                             CDB_SGATE_WYSIWYG_GENERIC_ENUM, CDB_SGATE_DYNAMIC_ATOM_ENUM})
        EXPECT_TRUE(cdb_sgate_type_is_device(t)) << t;
    // One past the highest type is neither, and its name is null, not a placeholder text.
    EXPECT_FALSE(cdb_sgate_type_is_device(CDB_SGATE_MAX_TYPE + 1));
    EXPECT_EQ(cdb_sgate_type_name(CDB_SGATE_MAX_TYPE + 1), nullptr);
}

TEST(SgateTypes, LabelsShowNamedSubTypesOnly) {
    // A named sub-type can change the word before it: a buffer prints BUF with a named kind and
    // BUFFER without. Negative and too large sub-types fall back to the plain label, while the
    // generic WYSIWYG type prints its sub-type as a bare number.
    const struct {
        CDB_SGATE_TYPE type;
        int sub;
        const char* label;
    } cases[] = {
        {CDB_SGATE_BUFFER_ENUM, CDB_BUFFER_LGCELL, "BUF (LGCELL)"},
        {CDB_SGATE_BUFFER_ENUM, CDB_BUFFER_PRIM_FORCE, "BUFFER"},  // a kind without a name
        {CDB_SGATE_BUFFER_ENUM, CDB_BUFFER_SILLY, "BUF (SILLY)"},
        {CDB_SGATE_BUFFER_ENUM, 20, "BUFFER"},
        {CDB_SGATE_COMB_ENUM, CDB_COMB_NAME_KEEPER, "COMB (NAME_KEEPER)"},
        {CDB_SGATE_COMB_ENUM, -1, "COMB"},
        {CDB_SGATE_IO_BUF_ENUM, CDB_IO_BUF_OPDRN, "IO_BUF (OPDRN)"},
        {CDB_SGATE_IO_BUF_ENUM, 2, "IO_BUF"},
        {CDB_SGATE_OPERATOR_ENUM, CDB_OPER_ADDITION, "OPER (ADD)"},
        {CDB_SGATE_OPERATOR_ENUM, CDB_OPER_17, "OPER"},
        {CDB_SGATE_OPERATOR_ENUM, CDB_OPER_REM, "OPER (REM)"},
        {CDB_SGATE_OPERATOR_ENUM, CDB_OPER_REM + 1, "OPER"},
        {CDB_SGATE_DFF_ENUM, 3, "DFFE"},  // sub-types of other kinds are not shown
        {CDB_SGATE_MUX_ENUM, 0, "MUX21"},
        {CDB_SGATE_WYSIWYG_GENERIC_ENUM, 7, "WYSIWYG (7)"},
        {CDB_SGATE_MAX_TYPE + 1, 0, "UNKNOWN"},
    };
    for (const auto& c : cases) EXPECT_EQ(cdb_sgate_type_label(c.type, c.sub), c.label) << c.type << "/" << c.sub;
}

}  // namespace
