// Dumps over a design's partitions: where the module writer puts each
// partition of a hand-off dump (plain text, the buffer that gets encrypted,
// a comment or nothing), and the hierarchy-database debug dumps (the
// namespace a partition without one dumps, JSON that survives bytes that
// are not UTF-8, the partition tree in pre-order).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../postuniq/vesk_postuniq_fixture.h"
#include "dump/vesk_dump.h"

namespace {

namespace fs = std::filesystem;

class VeskDumpPartitions : public PostUniquifyTest {
protected:
    void SetUp() override {
        PostUniquifyTest::SetUp();
        old_dir = fs::current_path();
        fs::current_path(project.dir());
        // |u_ip (a sealed Brennic IP), |u_plain, |u_foreign (another vendor's
        // sealed source) with |u_foreign|u_inner below it.
        ip = add_child(top, "u_ip");
        plain = add_child(top, "u_plain");
        foreign = add_child(top, "u_foreign");
        inner = add_child(foreign, "u_inner");
        for (VESK_TEST_PARTITION* t : {&top, &ip, &plain, &foreign, &inner}) hierarchy_of(*t)->set_namespace(t->names);
        ip.partition->get_instance_name()->set_flag(HDB_INSTANCE_NAME_FLAG_ENCRYPTED);
        ip.partition->get_instance_name()->set_flag(HDB_INSTANCE_NAME_FLAG_ENCRYPTED_IP);
        foreign.partition->get_instance_name()->set_flag(HDB_INSTANCE_NAME_FLAG_ENCRYPTED);
        inner.partition->get_instance_name()->set_flag(HDB_INSTANCE_NAME_FLAG_ENCRYPTED);
    }
    void TearDown() override {
        fs::current_path(old_dir);
        PostUniquifyTest::TearDown();
    }
    static CDB_SGATE_HIERARCHY* hierarchy_of(VESK_TEST_PARTITION& t) {
        return lomb_model_cast<CDB_SGATE_LOMB_MODEL>(t.partition->get_state().find("sgate_netlist"))
            ->get_sgate_hierarchy();
    }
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

TEST_F(VeskDumpPartitions, ModuleWriterRoutesEachPartitionByItsSourceAndTheDump) {
    VESK_HDL_DUMP_ENCRYPTION none;
    VESK_HDL_DUMP_ENCRYPTION sasic_sealed;
    sasic_sealed.has_encrypted_brennic_ip = true;
    sasic_sealed.encrypt_for_torvane_handoff = true;
    enum WHERE { PLAIN, SEALED, COMMENT, NOTHING };
    struct CASE {
        const char* what;
        VESK_TEST_PARTITION* partition;
        bool fv_form;
        const VESK_HDL_DUMP_ENCRYPTION* record;
        WHERE where;
    };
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
        std::ostringstream plain_out, sealed_out;
        VDUMP_SGATE_DUMPER_ARGS args(c.fv_form);
        vesk_write_partition_module_definition(*impl, *c.partition->partition, plain_out, sealed_out, "m_x", args, ".",
                                               SYNTH::SFV::VERIFICATION_STATE::POST_ELAB, *c.record);
        const std::string p = plain_out.str(), s = sealed_out.str();
        switch (c.where) {
            case PLAIN:
                EXPECT_EQ(p.rfind(header("m_x"), 0), 0u) << c.what << ": " << p;
                EXPECT_NE(p.find("\nmodule m_x"), std::string::npos) << c.what << ": the netlist follows";
                EXPECT_EQ(s, "") << c.what;
                break;
            case SEALED:
                EXPECT_EQ(p, "") << c.what;
                EXPECT_EQ(s.rfind(header("m_x"), 0), 0u) << c.what << ": " << s;
                break;
            case COMMENT:
                EXPECT_EQ(p, header("m_x") + kNotSupported) << c.what;
                EXPECT_EQ(s, "") << c.what;
                break;
            case NOTHING:
                EXPECT_EQ(p + s, "") << c.what;
                break;
        }
    }
}

TEST_F(VeskDumpPartitions, PartitionWithoutNamesDumpsTheNearestAncestorsAsTabbedJson) {
    // A child with no namespace of its own; a name that is not UTF-8 in the
    // top's namespace.
    TARN_PARTITION* bare = design->create_partition(plain.partition, "bare",
                                                    plain.partition->get_instance_name()->create_name("u_bare"));
    ASSERT_FALSE(bare->has_hdb());
    plain.name("odd\xff_name");
    vesk_dump_partition_hdb(*impl, *bare, "t");
    const std::string text = read("bare_t.hdb");
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    ASSERT_FALSE(value.is_discarded()) << text;
    EXPECT_NE(value.dump().find("odd\xef\xbf\xbd_name"), std::string::npos) << "the stray byte becomes U+FFFD";
    EXPECT_EQ(text.rfind("{\n\t\"", 0), 0u) << "one tab per level, none at the outermost";
    // The namespace dumped is the parent's own, not the top's.
    vesk_dump_partition_hdb(*impl, *plain.partition, "t");
    EXPECT_EQ(read("bare_t.hdb"), read(plain.partition->get_name() + "_t.hdb"));
}

TEST_F(VeskDumpPartitions, RtlHierarchyListsThePartitionTreeInPreOrder) {
    vesk_dump_rtl_hierarchy(*impl);
    const std::string top_name = design->get_top_partition()->get_name();
    EXPECT_EQ(read("RTL_hierarchy.out"), top_name + "\nu_ip\nu_plain\nu_foreign\nu_inner\n");
}

}  // namespace
