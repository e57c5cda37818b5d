// The partition-interface processor: export names of boundary ports, and
// the assignments of PLOV files carried into a hierarchy namespace.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "acf/acf_manager.h"
#include "hdb/hdb.h"
#include "ipqx/ipqx.h"
#include "msg/msg.h"
#include "quiet_messages.h"
#include "vesk_interface_processor.h"

namespace {

TEST(VeskInterfaceProcessor, ExportNames) {
    struct CASE {
        const char* full;
        const char* base;
        const char* name;
    };
    const CASE cases[] = {
        {"top|a.b", "top", "auto_export_a_b"},
        {"top|u1|data[3][0]", "top", "auto_export_u1_data[3][0]"},
        // A level that already carries the prefix does not get it twice.
        {"top|w|auto_export_x", "top", "auto_export_w_x"},
        {"top|auto_export_x", "top", "auto_export_x"},
        // Only a last level that begins with the prefix loses it.
        {"top|auto_export_w|x", "top", "auto_export_auto_export_w_x"},
        {"top|w|xauto_export_", "top", "auto_export_w_xauto_export_"},
        // Indices inside a name are no bus indices.
        {"top|q[1]x", "top", "auto_export_q_1_x"},
        // A path that ends with its base has nothing after it.
        {"top", "top", "auto_export_"},
        {"top|a", "", "auto_export_top_a"},
    };
    for (const CASE& c : cases) {
        const std::string full = c.full;
        const std::string base = c.base;
        EXPECT_EQ(VESK_INTERFACE_PROCESSOR::s_get_unique_name_for_export(&full, &base, "auto_export_"), c.name)
            << c.full << " below " << c.base;
    }
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* top = ns->create_instance_name(nullptr, "top");
    HDB_INSTANCE_NAME* port = ns->create_instance_name_from_path("top|u1|d[2]");
    EXPECT_EQ(VESK_INTERFACE_PROCESSOR::s_get_unique_name_for_export(port, top, "auto_export_"),
              "auto_export_u1_d[2]");
    std::unique_ptr<VESK_INTERFACE_PROCESSOR> processor(VESK_INTERFACE_PROCESSOR::create());
    EXPECT_NE(processor, nullptr);
}

class VeskPlovAssignments : public ::testing::Test {
protected:
    void SetUp() override {
        ACF_MANAGER::get().reset();
        ACF_MANAGER::get().set_project_open(true);
        dir = std::filesystem::temp_directory_path() / ("vesk_plov_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        ns.reset(HDB_NAMESPACE::create());
        ns->create_component("leaf");
    }
    void TearDown() override {
        ACF_MANAGER::get().reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string write_plov(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }
    // The namespace's assignments as "VARIABLE=value@entity", "!" added
    // when the system flag is missing, sorted.
    std::vector<std::string> hdb_assignments() const {
        std::vector<std::string> out;
        for (const auto& section : ns->sections())
            for (const auto& a : section->all_assignments())
                out.push_back(acf_variable_type_to_string(a->get_acf_type()) + "=" + a->get_value_str() + "@" +
                              a->get_entity_str() + (a->test_flag(HDB_ASSIGNMENT::FLAG_SYSTEM_MADE) ? "" : "!"));
        std::sort(out.begin(), out.end());
        return out;
    }

    QUIET_MESSAGES quiet;
    std::filesystem::path dir;
    std::unique_ptr<HDB_NAMESPACE> ns;
};

// A PLOV file's assignments reach the namespace, made by the system; the
// PLOV file's own assignment does not. An assignment from both a PLOV and
// a SIP file is sent twice.
TEST_F(VeskPlovAssignments, FileAssignmentsReachTheNamespace) {
    const std::string plov = write_plov("ip.plov", "# generated\nIO_STANDARD : leaf : 1.8 V\n\nCURRENT_STRENGTH :  : 8\n");
    VESK_INTERFACE_PROCESSOR::s_add_plov_file_to_acf_transient_mode(plov);
    ACF_MGR_INPUT_PARAMETERS both;
    both.set_variable_type(ACF_VARIABLE_TYPE_IO_STANDARD);
    both.set_entity_name("leaf");
    both.set_value_string("3.3 V");
    both.add_argument(ACF_ARGUMENT_TYPE_PLOV_FILE, plov);
    both.add_argument(ACF_ARGUMENT_TYPE_SIP_FILE, "ip.sip");
    ASSERT_TRUE(ACF_MANAGER::get().add_assignment(both));
    ACF_MGR_INPUT_PARAMETERS own;
    own.set_variable_type(ACF_VARIABLE_TYPE_IO_STANDARD);
    own.set_value_string("2.5 V");
    ASSERT_TRUE(ACF_MANAGER::get().add_assignment(own));

    const std::vector<ACF_ASSIGNMENT*> all = ACF_MANAGER::get().get_assignment_coll(nullptr, true);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0]->get_type(), ACF_VARIABLE_TYPE_PLOV_FILE);
    EXPECT_EQ(all[0]->get_argument_value(ACF_ARGUMENT_TYPE_ORIGIN), "transient_assignment");
    EXPECT_TRUE(all[0]->is_transient() && all[1]->is_transient());
    EXPECT_FALSE(all[3]->is_transient()) << "the transient mode ends with its wrapper";

    VESK_INTERFACE_PROCESSOR::s_add_loomer_plov_acf_assignments_to_hdb(ns.get());
    EXPECT_EQ(hdb_assignments(), (std::vector<std::string>{"CURRENT_STRENGTH=8@", "IO_STANDARD=1.8 V@leaf",
                                                           "IO_STANDARD=3.3 V@leaf", "IO_STANDARD=3.3 V@leaf"}));
}

// Nothing is read or copied without a file, without an open project, or
// while another holds the manager for writing; a PLOV line that is no
// assignment is an error and adds nothing.
TEST_F(VeskPlovAssignments, NothingHappensWhenTheManagerCannotBeUsed) {
    VESK_INTERFACE_PROCESSOR::s_add_plov_file_to_acf_transient_mode((dir / "missing.plov").string());
    EXPECT_TRUE(ACF_MANAGER::get().get_assignment_coll(nullptr, true).empty());

    VESK_INTERFACE_PROCESSOR::s_add_plov_file_to_acf_transient_mode(write_plov("bad.plov", "NO_SUCH_VARIABLE : x : 1\n"));
    EXPECT_TRUE(ACF_MANAGER::get().get_assignment_coll(nullptr, true).empty());
    EXPECT_EQ(msg_get_default_report()->find("EVESK_PLOV_FILE_UNREADABLE").size(), 1u);

    const std::string plov = write_plov("ip.plov", "IO_STANDARD : leaf : 1.8 V\n");
    {
        IPQX_ACF_MANAGER_WRAPPER other;
        other.lock_for_write();
        ASSERT_TRUE(other.is_locked_for_write());
        VESK_INTERFACE_PROCESSOR::s_add_plov_file_to_acf_transient_mode(plov);
        EXPECT_TRUE(ACF_MANAGER::get().get_assignment_coll(nullptr, true).empty());
    }
    VESK_INTERFACE_PROCESSOR::s_add_plov_file_to_acf_transient_mode(plov);
    ACF_MANAGER::get().set_project_open(false);
    VESK_INTERFACE_PROCESSOR::s_add_loomer_plov_acf_assignments_to_hdb(ns.get());
    EXPECT_TRUE(hdb_assignments().empty());
    ACF_MANAGER::get().set_project_open(true);
    {
        IPQX_ACF_MANAGER_WRAPPER other;
        other.lock_for_write();
        VESK_INTERFACE_PROCESSOR::s_add_loomer_plov_acf_assignments_to_hdb(ns.get());
        EXPECT_TRUE(hdb_assignments().empty());
    }
    VESK_INTERFACE_PROCESSOR::s_add_loomer_plov_acf_assignments_to_hdb(ns.get());
    EXPECT_EQ(hdb_assignments(), (std::vector<std::string>{"IO_STANDARD=1.8 V@leaf"}));
}

}  // namespace
