// Database paths, snapshot names, model casts and the read-only guard.
#include <gtest/gtest.h>

#include "internal_error_of.h"

#include "atom/atom.h"
#include "cfg/cfg.h"
#include "hdb/hdb_model.h"
#include "lomb_path_sys.h"
#include "sgate/sgate_model.h"
#include "tarn_enum_sys.h"

namespace {

}  // namespace

// Each table row goes through set_field on its own path and is judged by whether internal_error_of
// returns an empty string. The two direct calls at the end then pin the exact messages.
TEST(LombPath, FieldChecksOfIterationAndModel) {
    struct CASE {
        int field;
        const char* text;
        bool accepted;
    };
    // An iteration may be empty, "*" or a decimal number without a leading zero, so "10" passes
    // and "01" fails. A model name may not be such a number: "5" fails, but "01" passes because
    // its leading zero keeps it from counting as one. The last row shows that neither check
    // applies to the snapshot or to field 2.
    const CASE cases[] = {
        {LOMB_PATH::ITERATION, "0", true},   {LOMB_PATH::ITERATION, "7", true},  {LOMB_PATH::ITERATION, "10", true},
        {LOMB_PATH::ITERATION, "*", true},   {LOMB_PATH::ITERATION, "", true},   {LOMB_PATH::ITERATION, "01", false},
        {LOMB_PATH::ITERATION, "1a", false}, {LOMB_PATH::ITERATION, "-1", false}, {LOMB_PATH::MODEL, "pre", true},
        {LOMB_PATH::MODEL, "01", true},      {LOMB_PATH::MODEL, "*", true},      {LOMB_PATH::MODEL, "", true},
        {LOMB_PATH::MODEL, "0", false},      {LOMB_PATH::MODEL, "5", false},     {LOMB_PATH::MODEL, "123", false},
        {LOMB_PATH::SNAPSHOT, "12", true},   {2, "007", true},
    };
    for (const CASE& c : cases) {
        // A fresh path for each row keeps an earlier value from satisfying the get_field check.
        LOMB_PATH p;
        std::string err = internal_error_of([&] { p.set_field(c.field, c.text); });
        EXPECT_EQ(err.empty(), c.accepted) << c.field << " \"" << c.text << "\" " << err;
        if (c.accepted) {
            EXPECT_EQ(p.get_field(c.field), c.text);
        }
    }
    // The whole text is compared, including the trailing @h tag and its number, so a change to
    // either one fails the test.
    EXPECT_EQ(internal_error_of([] { LOMB_PATH().set_field(LOMB_PATH::ITERATION, "01"); }),
              "Iteration is not numeric: \"01\" @h/lomb_path_sys:428");
    EXPECT_EQ(internal_error_of([] { LOMB_PATH().set_field(LOMB_PATH::MODEL, "5"); }),
              "Cannot have numeric model: \"5\" @h/lomb_path_sys:433");
}

TEST(LombPath, IterationClearingAndCachedLength) {
    LOMB_PATH p;
    // A path with no fields set already counts 6, and text adds its own length: "partitioned" has
    // 11 characters, giving 17.
    EXPECT_EQ(p.get_cached_length(), 6u);
    p.set_field(LOMB_PATH::SNAPSHOT, "partitioned");
    EXPECT_EQ(p.get_cached_length(), 17u);
    // Zero is a real iteration, stored as "0" and distinct from an empty field; only negative
    // values trip the check below.
    p.set_iteration(0);
    EXPECT_EQ(p.get_field(LOMB_PATH::ITERATION), "0");
    EXPECT_EQ(internal_error_of([&] { p.set_iteration(-1); }), "iter >= 0 @h/lomb_path_sys:226");

    p.set_location("v", "lib", "name", "1");
    p.set_field(LOMB_PATH::SNAPSHOT, "synthesized");
    p.set_iteration(12);
    p.set_field(LOMB_PATH::MODEL, "netlist");
    LOMB_PATH copy = p;
    EXPECT_EQ(copy.get_cached_length(), p.get_cached_length());
    // The argument is the first index to clear, and 7 is the end bound, so this call is valid and
    // clears nothing. The copy taken before it serves as the reference.
    p.clear_fields_from(7);
    EXPECT_EQ(p, copy);
    // Fields 0 to 3, filled by set_location, survive; the snapshot and the fields after it become
    // empty. The cached length must shrink with them, to 6 + 1 + 3 + 4 + 1 = 15.
    p.clear_fields_from(4);
    EXPECT_EQ(p.get_field(0), "v");
    EXPECT_EQ(p.get_field(3), "1");
    EXPECT_EQ(p.get_field(LOMB_PATH::SNAPSHOT), "");
    EXPECT_EQ(p.get_field(LOMB_PATH::MODEL), "");
    EXPECT_EQ(p.get_cached_length(), 6u + 1 + 3 + 4 + 1);
    EXPECT_EQ(internal_error_of([&] { p.clear_fields_from(8); }), "begin_incl <= END_NAMESPACE @h/lomb_path_sys:133");
}

TEST(SnapshotNames, TableAndParsing) {
    const char* names[] = {"none",    "source",  "elaborated", "partitioned", "wysiwyg", "synthesized",
                           "planned", "early_placed", "placed", "routed",     "retimed", "fastforward",
                           "final",   "_all",    "legacy",     "live",        "invalid"};
    // The position in the array is the enum value, so inserting or reordering a snapshot kind
    // breaks the round trip here.
    for (int i = 0; i < 17; ++i) {
        EXPECT_STREQ(TARN_SNAPSHOT::to_string(static_cast<TARN_SNAPSHOT_BASE::TYPE>(i)), names[i]);
        EXPECT_EQ(TARN_SNAPSHOT::from_string(names[i]), static_cast<TARN_SNAPSHOT_BASE::TYPE>(i));
    }
    // Parsing ignores case but does not trim: the trailing space in "final " yields nullopt. An
    // empty string is a broken precondition and raises an internal error instead.
    EXPECT_EQ(TARN_SNAPSHOT::from_string("EARLY_PLACED"), TARN_SNAPSHOT_BASE::EARLY_PLACED);
    EXPECT_EQ(TARN_SNAPSHOT::from_string("final "), std::nullopt);
    EXPECT_EQ(internal_error_of([] { TARN_SNAPSHOT::from_string(""); }), "!str.empty() @h/tarn_enum_sys:225");
    EXPECT_EQ(internal_error_of([] { TARN_ENUM_IMPL<TARN_SNAPSHOT_BASE>::report_invalid_enum_string("bogus"); }),
              "Parse error: invalid enum string 'bogus'. @h/tarn_enum_sys:245");
    // These two are further names for values in the table above: 3 prints as "partitioned" and 4
    // as "wysiwyg".
    EXPECT_EQ(TARN_SNAPSHOT::INSTRUMENTED, 3);
    EXPECT_EQ(TARN_SNAPSHOT::WYS, 4);
}

// The cast returns the same pointer when the model's type string equals that of the requested
// class, and null otherwise. A null model gives null too.
TEST(ModelCast, ByExactTypeText) {
    CDB_SGATE_LOMB_MODEL sgate;
    HDB_MODEL names;
    CDB_ATOM_LOMB_MODEL atoms;
    EXPECT_EQ(lomb_model_cast<CDB_SGATE_LOMB_MODEL>(&sgate), &sgate);
    EXPECT_EQ(lomb_model_cast<HDB_MODEL>(&sgate), nullptr);
    EXPECT_EQ(lomb_model_cast<HDB_MODEL>(&names), &names);
    EXPECT_EQ(lomb_model_cast<CDB_ATOM_LOMB_MODEL>(&atoms), &atoms);
    EXPECT_EQ(lomb_model_cast<CDB_ATOM_LOMB_MODEL>(&names), nullptr);
    EXPECT_EQ(lomb_model_cast<HDB_MODEL>(static_cast<LOMB_MODEL*>(nullptr)), nullptr);
    // Same prefix, different length: not the same kind.
    struct OTHER : LOMB_MODEL {
        // Appending "x" makes a type string that a comparison limited to the length of HDB_MODEL's
        // text would wrongly accept.
        OTHER() : LOMB_MODEL(std::string(HDB_MODEL::s_model_type_string) + "x") {}
        bool write_payload(LOMB_WRITER&, std::string*) const override { return true; }
        bool read_payload(LOMB_READER&, const LOMB_LOAD_CONTEXT&, std::string*) override { return true; }
    } longer;
    EXPECT_EQ(lomb_model_cast<HDB_MODEL>(&longer), nullptr);
}

TEST(ModelHeader, ReadOnlyGuardFollowsTheSwitch) {
    LOMB_MODEL_HEADER h;
    h.set_entry("a", "1");
    // The entry is written first, because once this flag is set writing depends on the
    // eco_tarn_hack switch.
    h.set_read_only(true);
    cfg_set_off("eco_tarn_hack");
    EXPECT_EQ(internal_error_of([&] { h.set_entry("a", "2"); }), "LOMB_MODEL is read-only. @h/lomb_model_header_sys:140");
    // The header stays marked read-only; turning the switch on is enough to let check_writable and
    // set_entry through.
    cfg_set_on("eco_tarn_hack");
    EXPECT_EQ(internal_error_of([&] { h.check_writable(); }), "");
    h.set_entry("a", "3");
    EXPECT_EQ(h.get_entry("a"), "3");
    // The switch is set outside h, so it would outlive this test and affect later ones in the same
    // process.
    cfg_unset("eco_tarn_hack");
}

// A field becomes a folder name as it stands where the file system takes
// it; what it cannot take is escaped, and every name reads back as its field.
TEST(LombPath, FieldsAsFolderNames) {
    // An empty field is written as "_", so a field that is just "_" must become "%5F" to stay
    // distinct, while underscores inside a longer name remain. "%" is escaped because it
    // introduces the escapes. For ".." escaping the first dot is enough, since "%2E." no longer
    // means the parent folder.
    const std::pair<std::string, std::string> cases[] = {
        {"rtlv_names", "rtlv_names"},
        {"", "_"},
        {"_", "%5F"},
        {"a/b", "a%2Fb"},
        {"50%", "50%25"},
        {".", "%2E"},
        {"..", "%2E."},
        {"|top|u core", "|top|u core"},
        {std::string("a\nb"), "a%0Ab"},
    };
    // Checking both directions shows that no two of these fields share a folder name.
    for (const auto& [field, folder] : cases) {
        EXPECT_EQ(lomb_encode_field(field), folder) << field;
        EXPECT_EQ(lomb_decode_field(folder), field) << folder;
    }
}
