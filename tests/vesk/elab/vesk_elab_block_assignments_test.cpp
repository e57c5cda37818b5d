// Block seeding, case and library of a partition's names, partition
// assignments on instances, default pin values and undeclared parameters.
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acf/acf.h"
#include "basex/basex.h"
#include "hdb/hdb.h"
#include "hdb/hdb_asgn.h"
#include "hdb/hdb_asgn_support.h"
#include "msg/msg.h"
#include "sgate/sgate.h"
#include "elab/vesk_elab_block_assignments.h"
#include "elab/vesk_elab_support.h"

namespace {

std::string global_value(HDB_NAMESPACE* ns, int var) {
    HDB_OPTION* o = HDB_OPTION::get_global_option(ns, var);
    return o ? o->get_value_str() : "<none>";
}

// Two separate namespaces: only the occurrence gets a chip and a family. The block starts empty,
// so whatever a test later finds in it was put there by set_block_assignments.
struct OCCURRENCE {
    std::unique_ptr<HDB_NAMESPACE> occurrence{HDB_NAMESPACE::create()};
    std::unique_ptr<HDB_NAMESPACE> block{HDB_NAMESPACE::create()};
    OCCURRENCE() {
        occurrence->create_chip(HDB_CHIP_TYPE_DEVICE)->set_device("FW10A");
        hdb_set_assignment(occurrence.get(), ACF_VARIABLE_TYPE_FAMILY, "Fenwyr");
    }
};

}  // namespace

// Chip device and family from the occurrence, the top-level entity given,
// LLIS "on" in lower case, design naming "auto" unless the occurrence says.
TEST(VeskElabBlockAssignments, BlockSeeding) {
    // One pass leaves the occurrence silent about design naming and expects "auto" in the block;
    // the other assigns "flatten" to the occurrence and expects the same text in the block.
    for (const char* naming : {"", "flatten"}) {
        SCOPED_TRACE(naming);
        OCCURRENCE o;
        if (*naming) hdb_set_assignment(o.occurrence.get(), ACF_VARIABLE_TYPE_BLOCK_DESIGN_NAMING, naming);
        SYNTH::VESK::set_block_assignments(o.occurrence.get(), o.block.get(), "top");
        // An assertion rather than an expectation, because the next two lines dereference the chip
        // and a null one would end the whole test program.
        ASSERT_NE(o.block->get_chip(), nullptr);
        EXPECT_EQ(o.block->get_chip()->get_type(), HDB_CHIP_TYPE_DEVICE);
        EXPECT_EQ(o.block->get_chip()->get_device(), "FW10A");
        EXPECT_EQ(global_value(o.block.get(), ACF_VARIABLE_TYPE_FAMILY), "Fenwyr");
        EXPECT_EQ(global_value(o.block.get(), ACF_VARIABLE_TYPE_ROOT), "top");
        EXPECT_EQ(global_value(o.block.get(), ACF_VARIABLE_TYPE_ENABLE_LLIS), "on");
        EXPECT_EQ(global_value(o.block.get(), ACF_VARIABLE_TYPE_BLOCK_DESIGN_NAMING), *naming ? naming : "auto");
    }
}

// Without a family the block stops before any assignment, chip made.
TEST(VeskElabBlockAssignments, OccurrenceWithoutFamilyIsAnInternalError) {
    std::unique_ptr<HDB_NAMESPACE> occurrence(HDB_NAMESPACE::create());
    std::unique_ptr<HDB_NAMESPACE> block(HDB_NAMESPACE::create());
    // The exception is caught by hand instead of with EXPECT_THROW because its condition text
    // matters: "family_opt" tells the missing family apart from other internal errors.
    try {
        SYNTH::VESK::set_block_assignments(occurrence.get(), block.get(), "top");
        FAIL() << "no internal error";
    } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
        EXPECT_EQ(e.condition, "family_opt");
    }
    // The occurrence was given no chip here, yet the block must have one. Together with the absent
    // ROOT below, this fixes the order: chip first, then the family check, then the assignments.
    EXPECT_NE(block->get_chip(), nullptr);
    EXPECT_EQ(global_value(block.get(), ACF_VARIABLE_TYPE_ROOT), "<none>");
}

namespace {

class NAMED_ENTITY : public BASEX_ENTITY {
public:
    NAMED_ENTITY(int type, std::string library) : m_type(type), m_library(std::move(library)) {}
    HDB_ENTITY* get_hdb_entity() const override { return nullptr; }
    int get_type() const override { return m_type; }
    std::string get_name() const override { return "e"; }
    std::string get_library() const override { return m_library; }
    BASEX_SRC_FILE* get_file() const override { return nullptr; }

private:
    int m_type;
    std::string m_library;
};

}  // namespace

// VHDL makes both names case-insensitive even when they were sensitive;
// Verilog makes them sensitive; an empty library changes no library.
TEST(VeskElabBlockAssignments, EntityCaseAndLibrary) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    HDB_INSTANCE_NAME* part = ns->create_instance_name(nullptr, "u_p");
    // The elaborated name sits below the partition's name and gets a component of its own, so an
    // update that reached just one of the two would show.
    HDB_INSTANCE_NAME* elab = ns->create_instance_name(part, "inner");
    HDB_SOURCE_COMPONENT* pc = ns->create_component("p_comp");
    HDB_SOURCE_COMPONENT* ec = ns->create_component("e_comp");
    part->set_source_component(pc);
    elab->set_source_component(ec);
    // Both components start as sensitive so that the false values after the first call are a real
    // change and not a default left in place.
    pc->set_is_case_sensitive(true);
    ec->set_is_case_sensitive(true);
    ns->set_iname_library(part, "keep_lib");

    // The entity is a temporary that dies at the end of this statement, so the raw pointer is good
    // only during the call.
    SYNTH::VESK::apply_entity_case_and_library(part, elab, std::make_unique<NAMED_ENTITY>(1, "").get());
    EXPECT_FALSE(pc->get_is_case_sensitive());
    EXPECT_FALSE(ec->get_is_case_sensitive());
    EXPECT_EQ(ns->get_iname_library(part), "keep_lib");

    // Starts from the state the first call left: both components insensitive and the library still
    // "keep_lib". Both flags must flip back, and the library must now reach the partition's name
    // and the elaborated name alike.
    SYNTH::VESK::apply_entity_case_and_library(part, elab, std::make_unique<NAMED_ENTITY>(4, "ip_lib").get());
    EXPECT_TRUE(pc->get_is_case_sensitive());
    EXPECT_TRUE(ec->get_is_case_sensitive());
    EXPECT_EQ(ns->get_iname_library(part), "ip_lib");
    EXPECT_EQ(ns->get_iname_library(elab), "ip_lib");
}

// "ON" in upper case on the instance; a second call adds no second option;
// other variables are refused.
TEST(VeskElabBlockAssignments, PartitionAssignmentOnAnInstance) {
    std::unique_ptr<HDB_NAMESPACE> ns(HDB_NAMESPACE::create());
    ns->get_root()->set_source_component(ns->create_component("top"));
    HDB_INSTANCE_NAME* inst = ns->create_instance_name(ns->create_instance_name(nullptr, "u_a"), "u_pr");
    // Both variables go on the same instance, so the single-option check also shows that the
    // second variable does not end up in the first one's assignment.
    for (int var : {ACF_VARIABLE_TYPE_PARTIAL_RECONFIGURATION_PARTITION, ACF_VARIABLE_TYPE_PERIPHERY_REUSE_CORE}) {
        SYNTH::VESK::create_partition_assignment(inst, var);
        SYNTH::VESK::create_partition_assignment(inst, var);
        HDB_OPTION* o = hdb_find_single_option(inst, var);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->get_value_str(), "ON");
        EXPECT_EQ(o->get_assignment()->options().size(), 1u);
        EXPECT_EQ(o->get_assignment()->get_target_str(), inst->get_short_hpath(HDB_HPATH_FORMAT_SHORT));
    }
    EXPECT_THROW(SYNTH::VESK::create_partition_assignment(inst, ACF_VARIABLE_TYPE_PARTITION),
                 MSG_INTERNAL_ERROR_EXCEPTION);
}

namespace {

// Hierarchy with a given number of pins, each followed by a gate node in the netlist. The pins are
// also kept in creation order, which is the order the tests expect values to be handed out in.
struct PINS {
    VESK_ELAB_INFO info;
    std::vector<CDB_SGATE_IO*> pins;
    explicit PINS(int count) {
        info.hierarchy = std::make_unique<CDB_SGATE_HIERARCHY>();
        info.hierarchy->set_netlist(new CDB_SGATE_NETLIST());
        for (int i = 0; i < count; ++i) {
            // Pin 1 is an output and the others are inputs, so the expected results hold only if
            // values are dealt by position, whatever the direction.
            auto* p = new CDB_SGATE_IO(static_cast<uint32_t>(i), i == 1 ? CDB_IO_OUTPUT : CDB_IO_INPUT);
            info.hierarchy->get_netlist()->add_node(p);
            // A comb node between pins is not a pin.
            info.hierarchy->get_netlist()->add_node(new CDB_SGATE_COMB(nullptr, CDB_COMB_AND, 1));
            pins.push_back(p);
        }
    }
    // Flag 0x8 on the node says a default value was set, and the low three bits of the io flags
    // hold it. A pin without the flag reads as -1, which keeps "never set" apart from a value of
    // 0.
    std::vector<int> bits() const {
        std::vector<int> out;
        for (CDB_SGATE_IO* p : pins) out.push_back((p->get_flags() & 0x8) ? (p->get_io_flags() & 0x7) : -1);
        return out;
    }
};

}  // namespace

TEST(VeskElabBlockAssignments, DefaultPinValues) {
    {
        SCOPED_TRACE("no cloning: values are taken off the front; 0 clears an old bit");
        PINS p(3);
        // The flags start as 0x14. Setting the value 0 must clear the old 0x4 in the low three
        // bits and leave 0x10.
        p.pins[0]->set_io_flags(0x4 | 0x10);
        // Five values for three pins: 0, 1 and 2 are taken, and 1, 0 stay in the list for whoever
        // uses it next.
        std::list<int> values = {0, 1, 2, 1, 0};
        SYNTH::VESK::set_default_pin_values(&p.info, values, false);
        EXPECT_EQ(p.bits(), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(p.pins[0]->get_io_flags(), 0x10);  // bits above the value stay
        EXPECT_EQ(values, (std::list<int>{1, 0}));
    }
    {
        SCOPED_TRACE("cloning: the list is kept");
        PINS p(3);
        std::list<int> values = {2, 2, 1, 0, 0};
        SYNTH::VESK::set_default_pin_values(&p.info, values, true);
        EXPECT_EQ(p.bits(), (std::vector<int>{2, 2, 1}));
        EXPECT_EQ(values.size(), 5u);
    }
    {
        SCOPED_TRACE("no pins: nothing used");
        PINS p(0);
        std::list<int> values = {1};
        SYNTH::VESK::set_default_pin_values(&p.info, values, false);
        EXPECT_EQ(values.size(), 1u);
    }
    // With three pins, {0, 1} runs out at the last one, while {0, 3, 1} is long enough but holds a
    // 3. That number would fit the three-bit field, so it is refused as a value and not for its
    // size.
    struct BAD {
        std::list<int> values;
        const char* condition;
    } bad[] = {{{0, 1}, "Default Value has not been set up completely"}, {{0, 3, 1}, "Unexpected Pin default value"}};
    // Taken by non-const reference because the call without cloning removes values from the list
    // it is given.
    for (BAD& b : bad) {
        SCOPED_TRACE(b.condition);
        PINS p(3);
        try {
            SYNTH::VESK::set_default_pin_values(&p.info, b.values, false);
            FAIL() << "no internal error";
        } catch (const MSG_INTERNAL_ERROR_EXCEPTION& e) {
            EXPECT_EQ(e.condition, b.condition);
        }
    }
}

// Declared names compare without letter case; the parser's blank-prefixed
// names never count; a null component has none.
TEST(VeskElabBlockAssignments, UndeclaredComponentParameters) {
    // The schema is null as well, so the empty answer must come without reading it.
    EXPECT_TRUE(SYNTH::VESK::undeclared_component_parameters(nullptr, nullptr).empty());
    HDB_COMPONENT_SCHEMA schema;
    schema.create_instantiation_parameter("Width", "8");
    std::unique_ptr<CDB_SGATE_COMPONENT> comp(new CDB_SGATE_COMPONENT());
    comp->set_parameter("WIDTH", "4", 531);
    comp->set_parameter(" vrfx_key", "k", 531);
    comp->set_parameter("LPM_HINT", "A=1", 531);
    comp->set_parameter("depth", "16", 400);
    // "WIDTH" matches the declared "Width" and " vrfx_key" begins with a blank, so both drop out.
    // The other two come back with their value and their number, 531 or 400, unchanged.
    EXPECT_EQ(SYNTH::VESK::undeclared_component_parameters(comp.get(), &schema),
              (std::vector<VESK_RELEVANT_PARAMETER>{{"LPM_HINT", "A=1", 531}, {"depth", "16", 400}}));
}
