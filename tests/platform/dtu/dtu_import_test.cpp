// A partition's contents imported from a partition database file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "ddm/ddm_hier_module.h"
#include "dms/dms_partitions.h"
#include "dtu/dtu.h"
#include "fio/fio_atomic.h"
#include "gtn/gtn_hier.h"
#include "hdl/ddm_yosys_json.h"
#include "test_requirements.h"

// The encrypted marks the source design's modules carry come with their
// copies into the partition's database and reach its hierarchical modules:
// the imported top's and a module's below it; an unmarked module's stays
// unmarked.
TEST(DtuImport, EncryptedMarksReachTheImportedHierarchicalModules) {
    TORVANE_REQUIRE_TOOLS("yosys");
    FIO_TEMP_DIR dir;
    std::string error;
    ASSERT_TRUE(dir.create("dtu_import_", &error)) << error;
    const std::string source = dir.path() + "/ip.v";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so the text is complete before ddm_load_verilog reads it.
    std::ofstream(source) << "module core(input i, output o);\nassign o = ~i;\nendmodule\n"
                             "module plain(input i, output o);\nassign o = i;\nendmodule\n"
                             "module ip_top(input i, output o);\nwire w;\ncore c(.i(i), .o(w));\n"
                             "plain p(.i(w), .o(o));\nendmodule\n";
    DDM_YOSYS_OPTIONS options;
    options.top = "ip_top";
    std::unique_ptr<DDM_DB> packed = ddm_load_verilog({source}, options, &error);
    ASSERT_NE(packed, nullptr) << error;
    const std::string archive = dir.path() + "/ip.lomb";
    ASSERT_TRUE(dtu_write_lomb_archive(*packed, archive, &error)) << error;

    CDMS_SANDBOX_HANDLE sandbox;
    ASSERT_TRUE(CDMS::create_sandbox(&sandbox).has_value());
    ASSERT_TRUE(sandbox.unarchive(archive, "ip").has_value());
    ASSERT_TRUE(DTU::open_lomb(sandbox, "ip").has_value());
    ASSERT_TRUE(DTU::convert_lomb(sandbox, "ip", true).has_value());
    // Marked as an encrypted source gives them.
    DDM_DB* converted = sandbox.get_design().get_ddm_db();
    ASSERT_NE(converted, nullptr);
    std::map<std::string, DDM_MODULE*> by_entity;
    // Keyed by entity name, so a second module with the same entity name would replace the first.
    for (DDM_MODULE* module : converted->iter_modules()) by_entity[module->get_entity_name()] = module;
    // Checked before the lookups below, because operator[] on a missing name would insert a null
    // pointer and the call through it would crash.
    ASSERT_TRUE(by_entity.count("core") && by_entity.count("ip_top") && by_entity.count("plain"));
    // Each module gets a different kind of mark, the property on ip_top and the flag on core, so
    // the final comparison can tell one from the other.
    by_entity["ip_top"]->set_property(GTN_ENCRYPTED_IP_PROPERTY, true);
    by_entity["core"]->set_is_encrypted(true);

    DDM_DB design("design");
    DDM_MODULE* top = DDM_MODULE::allocate(&design, "top");
    // The receiving design knows ip_top only as a black box with ports i and o; core and plain are
    // not in it, so finding them later shows that the import brought them.
    DDM_MODULE* box = DDM_MODULE::allocate(&design, "ip_top", 0, DDM_MODULE::BLACKBOX);
    DDM_PORT::allocate(box, "i", 0, nullptr, DDM_PORT::INPUT);
    DDM_PORT::allocate(box, "o", 1, nullptr, DDM_PORT::OUTPUT);
    design.set_top_module(top);
    DDM_INSTANCE::allocate(top, box, "u");
    const DMS_DESIGN_HANDLE handle(&design);
    DMS_PARTITION_HANDLE partition;
    ASSERT_TRUE(dms_create_partition(handle, "p", "u", box, &partition).has_value());
    const DCL_RESULT imported = CDMS::import_partition(CDMS::get_sandbox(handle),
                                                       DMS_PATH(sandbox.get_path().str() + "/design"), "p", "", {});
    ASSERT_TRUE(imported.has_value()) << imported.error().get_message();

    std::map<std::string, std::pair<bool, bool>> marks;  // entity: encrypted, encrypted IP
    for (DDM_HIER_MODULE* hier : handle.get_partition("p").get_ddm_db()->iter_hier_modules(false)) {
        const DDM_PROP_VALUE* ip = hier->find_property_ptr(GTN_ENCRYPTED_IP_PROPERTY);
        // A module without the property gives a null pointer, which reads as false here.
        marks[hier->get_name()] = {hier->is_encrypted(), ip && std::get<bool>(*ip)};
    }
    // Comparing whole maps also fails on a missing or extra module, and on a mark that spreads to
    // a neighbour or turns into the other kind.
    const std::map<std::string, std::pair<bool, bool>> expected{
        {"core", {true, false}}, {"ip_top", {false, true}}, {"plain", {false, false}}};
    EXPECT_EQ(marks, expected);
    // The handle was made from the address of a local design, so it is forgotten while that design
    // still exists.
    dms_forget_design(handle);
    CDMS::reset();
}
