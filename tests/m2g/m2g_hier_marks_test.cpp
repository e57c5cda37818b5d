// The encrypted marks of a gate netlist converted into a new module of the
// design model reach that module's hierarchical module.
#include <gtest/gtest.h>

#include "ddm/ddm_hier_module.h"
#include "gtn/gtn.h"
#include "gtn/gtn_hier.h"
#include "m2g_fixture.h"

namespace {

class M2GHierMarks : public m2g_fixture::MODEL_TEST {};

// A netlist whose root comes from an encrypted file, from the maker's
// encrypted IP, both or neither: the module made from it in a database of
// its own carries the marks, and so does its hierarchical module.
TEST_F(M2GHierMarks, ConvertedModuleGivesItsMarksToItsHierarchicalModule) {
    DDM_NET* a = net("a");
    DDM_NET* y = net("y");
    m2g_fixture::port(m, "a", DDM_PORT::INPUT, a);
    m2g_fixture::port(m, "y", DDM_PORT::OUTPUT, y);
    DDM_PARAM_VALUES p;
    p.set("sgate_subtype", static_cast<unsigned>(CDB_COMB_NOT));
    p.set("num_inputs", 1);
    DDM_INSTANCE* g = m2g_fixture::prim(m, "g", "COMB", p);
    g->get_inst_port_by_index(0)->connect(y);
    g->get_inst_port_by_index(1)->connect(a);
    const struct {
        bool file, ip;
    } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("encrypted file ") + (c.file ? "yes" : "no") + ", IP " + (c.ip ? "yes" : "no"));
        auto converted = m2g_fixture::convert(m);
        ASSERT_NE(converted->h, nullptr);
        HDB_INSTANCE_NAME* root = converted->h->get_instance_name();
        ASSERT_NE(root, nullptr);
        if (c.file) root->set_flag(HDB_INSTANCE_NAME_FLAG_ENCRYPTED);
        if (c.ip) root->set_flag(HDB_INSTANCE_NAME_FLAG_ENCRYPTED_IP);
        DDM_DB made_db("made");
        DDM_MODULE* made = m2g_write_ddm_netlist(converted->h.get(), nullptr, DMS_DESIGN_HANDLE(&made_db));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->is_encrypted(), c.file);
        const std::vector<DDM_HIER_MODULE*> hier = made_db.iter_hier_modules(false);
        ASSERT_EQ(hier.size(), 1u);
        EXPECT_EQ(hier[0]->iter_modules(), std::vector<DDM_MODULE*>{made});
        EXPECT_EQ(hier[0]->is_encrypted(), c.file);
        const DDM_PROP_VALUE* ip = hier[0]->find_property_ptr(GTN_ENCRYPTED_IP_PROPERTY);
        EXPECT_EQ(ip && std::get<bool>(*ip), c.ip);
    }
}

}  // namespace
