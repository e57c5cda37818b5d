/*
 * Chains mappers like a stack through m_previous: constructing one makes it current, and
 * destroying the current one puts its predecessor back.
 */
#include "dut/dut.h"

namespace {
DUT_PARTITION_COMPONENT_MAPPER* s_current = nullptr;
}

DUT_PARTITION_COMPONENT_MAPPER::DUT_PARTITION_COMPONENT_MAPPER() : m_previous(s_current) { s_current = this; }

DUT_PARTITION_COMPONENT_MAPPER::~DUT_PARTITION_COMPONENT_MAPPER() {
    if (s_current == this) s_current = m_previous;
}

DUT_PARTITION_COMPONENT_MAPPER* DUT_PARTITION_COMPONENT_MAPPER::get_current() { return s_current; }
