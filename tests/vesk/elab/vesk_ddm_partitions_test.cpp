// Partitions of the design model after elaboration, on hand-built models:
// the rounds end with an error when a round resolves no black box, failed
// extractions and imports fail the step (and leave no sandbox open), and
// the pre-compiled component records are made again on every call.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "ddm/ddm.h"
#include "ddm/ddm_constraint.h"
#include "dms/dms_partitions.h"
#include "dtu/dtu.h"
#include "elab/vesk_ddm_partitions.h"
#include "gtn/gtn.h"
#include "gtn/gtn_asgn.h"
#include "msg/msg.h"
#include "vesk_elab_fixture.h"

namespace {

std::vector<MSG_RECORD> posted(const std::string& name) { return msg_get_default_report()->find(name); }

// top with instances u_a and u_b of module blk (one input, one output).
struct MODEL {
    DDM_DB db{"design"};
    DDM_MODULE* top = DDM_MODULE::allocate(&db, "top");
    DDM_MODULE* blk = DDM_MODULE::allocate(&db, "blk");
    MODEL() {
        db.set_top_module(top);
        DDM_PORT::allocate(blk, "i", 0, nullptr, DDM_PORT::INPUT);
        DDM_PORT::allocate(blk, "o", 1, nullptr, DDM_PORT::OUTPUT);
        DDM_INSTANCE::allocate(top, blk, "u_a");
        DDM_INSTANCE::allocate(top, blk, "u_b");
    }
    void assign(int variable, const std::string& target, const std::string& value, const std::string& key = "") {
        GTN_ASGN_MANAGER::get().get_asgn_cache(&db)->add_assignment(
            variable, key.empty() ? target : key, GTN_ASGN_CACHE::ASGN_INFO(value, {{2, target}}));
    }
};

class VeskDdmPartitions : public VESK_ELAB_FIXTURE {
protected:
    void SetUp() override {
        open_project_writing("family = Fenwyr\ntop = top\n", "top.v", "module top(input a, output y);\nassign y = a;\nendmodule\n");
    }
    // The stage works on model with fresh partition tables.
    VESK_RTL_STAGE::IMPL& use(MODEL& model) {
        VESK_RTL_STAGE::IMPL& impl = *stage->get_impl();
        impl.m_ddm_partition_tables.reset();
        impl.set_dms_design(DMS_DESIGN_HANDLE(&model.db));
        return impl;
    }
    void TearDown() override {
        if (stage) stage->get_impl()->set_dms_design(DMS_DESIGN_HANDLE());
        dms_reset_partitions();
        CDMS::reset();
        OCS_IP_RECORD_DB::get().reset();
        GTN_ASGN_MANAGER::get().reset();
        VESK_ELAB_FIXTURE::TearDown();
    }
};

}  // namespace

// A black-box partition that only PRESERVE names is neither elaborated nor
// imported: the rounds end with an error naming it instead of going on.
TEST_F(VeskDdmPartitions, RoundsEndWhenARoundResolvesNothing) {
    if (IsSkipped() || HasFatalFailure()) return;
    MODEL model;
    gtn_set_is_blackbox(model.blk, true);
    model.assign(ACF_VARIABLE_TYPE_PARTITION, "u_a", "pa");
    model.assign(ACF_VARIABLE_TYPE_PRESERVE, "u_a", "ON");
    VESK_RTL_STAGE::IMPL& impl = use(model);
    const DCL_RESULT result = vesk_process_pre_compiled_partitions(impl);
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().get_message().find("Partition(s) pa still have no contents"), std::string::npos)
        << result.error().get_message();
    EXPECT_EQ(posted("WVESK_PRESERVE_NOT_SUPPORTED_IN_DNI").size(), 1u);
    // The partition was extracted, and its PRESERVE record is done.
    EXPECT_TRUE(model.db.get_top_module() && DMS_DESIGN_HANDLE(&model.db).get_partition("pa").is_valid());
    EXPECT_TRUE(vesk_ddm_partition_tables(impl).partition_sources.at("u_a").done);
}

// Assignments the step cannot carry out fail it with their error; no
// sandbox of a failed import stays open.
TEST_F(VeskDdmPartitions, FailuresFailTheStep) {
    if (IsSkipped() || HasFatalFailure()) return;
    struct CASE {
        const char* what;
        std::vector<std::tuple<int, std::string, std::string>> assignments;
        const char* error;
        const char* message;  // posted with it, or null
    } cases[] = {
        {"one name on two paths",
         {{ACF_VARIABLE_TYPE_PARTITION, "u_a", "p"}, {ACF_VARIABLE_TYPE_PARTITION, "u_b", "p"}},
         "Duplicated partition name for hierarchical partition error",
         "The same partition name \"p\" is used for partition assignments on instances u_a and u_b. Multiple "
         "partitions cannot have the same name."},
        {"a path with no instance", {{ACF_VARIABLE_TYPE_PARTITION, "u_zz", "pz"}},
         "Failed to extract partition pz at u_zz", nullptr},
        {"a database file on a path without partition", {{ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION, "u_a", "a.lomb"}},
         "The LOMB_FILE_PARTITION assignment, PRESERVE assignment, or EMPTY assignment is assigned to an invalid "
         "non-partition target \"u_a\".",
         nullptr},
        {"not a .lomb file",
         {{ACF_VARIABLE_TYPE_PARTITION, "u_a", "pa"}, {ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION, "u_a", "a.lomb.zip"}},
         "Invalid lomb_file_partition specified", nullptr},
        {"a file that is not there",
         {{ACF_VARIABLE_TYPE_PARTITION, "u_a", "pa"}, {ACF_VARIABLE_TYPE_LOMB_FILE_PARTITION, "u_a", "/nowhere/a.lomb"}},
         "Cannot import partition database file /nowhere/a.lomb: the file /nowhere/a.lomb cannot be read", nullptr},
    };
    for (const CASE& c : cases) {
        msg_get_default_report()->clear();
        MODEL model;
        for (const auto& [variable, target, value] : c.assignments) model.assign(variable, target, value);
        const DCL_RESULT result = vesk_process_pre_compiled_partitions(use(model));
        ASSERT_FALSE(result.has_value()) << c.what;
        EXPECT_EQ(result.error().get_message(), c.error) << c.what;
        if (c.message) {
            auto messages = posted("EVESK_DUPLICATED_PARTITION_NAME_FOR_HIERARCHICAL_PARTITION");
            ASSERT_EQ(messages.size(), 1u) << c.what;
            EXPECT_EQ(messages[0].text, c.message);
        }
        EXPECT_EQ(CDMS::count_open_sandboxes(), 0u) << c.what;
        stage->get_impl()->set_dms_design(DMS_DESIGN_HANDLE());
        dms_forget_design(DMS_DESIGN_HANDLE(&model.db));
        GTN_ASGN_MANAGER::get().remove_db(&model.db);
    }
}

// The records of pre-compiled components are made again on every call: a
// component whose status turned "skip" is not taken from the earlier call.
TEST_F(VeskDdmPartitions, ComponentRecordsAreMadeOnEveryCall) {
    if (IsSkipped() || HasFatalFailure()) return;
    const std::filesystem::path dir = std::filesystem::path(project->dir()) / "ipcache";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "ip_records.txt") << "gone\t\tstatus\tok\ngone\t\tlomb_file\tgone.lomb\n";
    MODEL model;
    model.assign(ACF_VARIABLE_TYPE_PRE_COMPILED_MODULE, "", "gone", "gone");
    VESK_RTL_STAGE::IMPL& impl = use(model);
    ASSERT_TRUE(OCS_IP_RECORD_DB::get().init_with_dir(dir.string(), nullptr, false));

    ASSERT_TRUE(vesk_process_pre_comp_module(impl).has_value());
    // Not instantiated: a use count of 0, and the record stays not imported.
    std::string value;
    ASSERT_TRUE(OCS_IP_RECORD_DB::get().get_record({"gone", ""}, "use_count", &value).has_value());
    EXPECT_EQ(value, "0");
    ASSERT_EQ(vesk_ddm_partition_tables(impl).pre_comp_components.size(), 1u);
    EXPECT_EQ(posted("IVESK_IMPORT_PRE_COMP_MODULE_DB").size(), 1u);

    ASSERT_TRUE(OCS_IP_RECORD_DB::get().write_record({"gone", ""}, "status", "skip").has_value());
    ASSERT_TRUE(vesk_process_pre_comp_module(impl).has_value());
    EXPECT_TRUE(vesk_ddm_partition_tables(impl).pre_comp_components.empty());
    EXPECT_EQ(posted("IVESK_IMPORT_PRE_COMP_MODULE_DB").size(), 1u);
    // The written field reached the cache's file.
    std::ifstream in(dir / "ip_records.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("gone\t\tuse_count\t0\n"), std::string::npos) << text;
}

// The parameters of a black-box partition go through the assignment
// processor with where the partition and its parent come from: the
// design's parameter statements and the partition's RTL_PARAMETER values
// reach its top module only when it is not imported and its parent (the
// top partition) is; otherwise each RTL_PARAMETER value is warned about,
// once, and nothing is set.
TEST_F(VeskDdmPartitions, BlackBoxPartitionParametersByWhereTheyComeFrom) {
    if (IsSkipped() || HasFatalFailure()) return;
    struct CASE {
        bool preserve;     // the partition is recorded as imported
        bool top_imported; // the top partition was converted from a database
        bool set;          // WIDTH and DEPTH reach the module
    } cases[] = {{true, false, false}, {true, true, false}, {false, true, true}, {false, false, false}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(&c - cases));
        msg_get_default_report()->clear();
        MODEL model;
        gtn_set_is_blackbox(model.blk, true);
        model.assign(ACF_VARIABLE_TYPE_PARTITION, "u_a", "pa");
        if (c.preserve) model.assign(ACF_VARIABLE_TYPE_PRESERVE, "u_a", "ON");
        model.assign(ACF_VARIABLE_TYPE_RTL_PARAMETER, "u_a", "WIDTH=8");
        DDM_CONSTRAINT_STMT* stmt = DDM_CONSTRAINT_STMT::allocate(&model.db, "set_parameter", "top.tcl", 3);
        stmt->add_constraint_arg("-name", "DEPTH");
        stmt->add_constraint_arg("value", "16");
        VESK_RTL_STAGE::IMPL& impl = use(model);
        if (c.top_imported) DMS_DESIGN_HANDLE(&model.db).get_top_partition().set_convert_from("base.lomb");
        (void)vesk_process_pre_compiled_partitions(impl);
        const DMS_PARTITION_HANDLE pa = DMS_DESIGN_HANDLE(&model.db).get_partition("pa");
        ASSERT_TRUE(pa.is_valid());
        const DDM_MODULE* top = pa.get_ddm_db() ? pa.get_ddm_db()->get_top_module() : nullptr;
        ASSERT_NE(top, nullptr);
        const auto params = gtn_get_parameters(top, false);
        EXPECT_EQ(params.count("WIDTH"), c.set ? 1u : 0u);
        EXPECT_EQ(params.count("DEPTH"), c.set ? 1u : 0u);
        if (c.set) {
            EXPECT_EQ(params.at("WIDTH").value, "8");
            EXPECT_EQ(params.at("WIDTH").kind, 523);
            EXPECT_EQ(params.at("DEPTH").value, "16");
        }
        EXPECT_EQ(posted("WVESK_RTL_PARAMETER_ASSIGNMENT_WARNING").size(), c.set ? 0u : 1u);
        stage->get_impl()->set_dms_design(DMS_DESIGN_HANDLE());
        dms_forget_design(DMS_DESIGN_HANDLE(&model.db));
        GTN_ASGN_MANAGER::get().remove_db(&model.db);
        dms_reset_partitions();
    }
}
