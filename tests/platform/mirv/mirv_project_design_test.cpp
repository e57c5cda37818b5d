// The design of an open project takes its names from the project's assignments.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "acf/acf.h"
#include "hdb/hdb.h"
#include "hdb/hdb_model.h"
#include "mirv/mirv.h"
#include "tarn/tarn_stage_support.h"

namespace fs = std::filesystem;

namespace {

// Gives an empty string both for a null namespace and for one with no ROOT option, so a failed
// lookup shows up as a plain mismatch in the expectations.
std::string top_of(HDB_NAMESPACE* ns) {
    HDB_OPTION* top = ns ? HDB_OPTION::get_global_option(ns, ACF_VARIABLE_TYPE_ROOT) : nullptr;
    return top ? top->get_value_str() : std::string();
}

// Null stands for two cases: the design did not open, or its flat block holds no names model.
HDB_NAMESPACE* names_of_opened_design() {
    TARN_DESIGN* design = TARN_ROOT::get().create_design("top");
    if (!tarn_open_design(*design, "", true)) return nullptr;
    auto* names = lomb_model_cast<HDB_MODEL>(design->get_flat_block().find(TARN_PARTITION::NAMES_MODEL));
    return names ? names->get_namespace() : nullptr;
}

}  // namespace

TEST(MirvProjectDesign, OpenedDesignUsesTheNamespaceOfTheProjectOpenNow) {
    fs::path dir = fs::temp_directory_path() / ("tv_proj_design_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The stream truncates the file, so a second call replaces the earlier top instead of adding a
    // line.
    auto write_settings = [&](const char* top) {
        std::ofstream(dir / MIRV_PROJECT_SETTINGS_FILE) << "family = Fenwyr\ntop = " << top << "\n";
    };
    write_settings("first");

    // The root is shared by the whole process, so it is reset first: a project left open by an
    // earlier test would otherwise supply the names.
    TARN_ROOT::get().reset();
    EXPECT_EQ(names_of_opened_design(), nullptr) << "no project is open";

    std::string err;
    ASSERT_TRUE(mirv_open_project(dir.string(), &err)) << err;
    HDB_NAMESPACE* first = names_of_opened_design();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, MIRV_FRAMEWORK::get_mirv_instance()->get_global_namespace());
    EXPECT_EQ(top_of(first), "first");

    // Opening the project again gives the framework a new namespace; a
    // design opened after that reads the new assignments.
    write_settings("second");
    ASSERT_TRUE(mirv_open_project(dir.string(), &err)) << err;
    // The check is against the framework's namespace of this moment; the earlier pointer is not
    // used after the reopening.
    HDB_NAMESPACE* second = names_of_opened_design();
    EXPECT_EQ(second, MIRV_FRAMEWORK::get_mirv_instance()->get_global_namespace());
    EXPECT_EQ(top_of(second), "second");
    TARN_ROOT::get().reset();
    fs::remove_all(dir);
}
