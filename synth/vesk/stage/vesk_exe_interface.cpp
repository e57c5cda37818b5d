// The host's interface pointer and the plug-in registry.
#include <vector>

#include "vesk_exe_interface.h"
#include "vesk_rtl_stage.h"
#include "stage/vesk_utils.h"

namespace {
// Null until the host sets it; only the pointer is kept here, and nothing in these functions
// deletes the object.
VESK_EXE_INTERFACE* s_exe_interface = nullptr;
}  // namespace

VESK_EXE_INTERFACE::~VESK_EXE_INTERFACE() = default;
void VESK_EXE_INTERFACE::register_agents(VESK_RTL_STAGE*) {}

void SYNTH::VESK::vesk_set_exe_interface(VESK_EXE_INTERFACE* exe_interface) { s_exe_interface = exe_interface; }
VESK_EXE_INTERFACE* SYNTH::VESK::vesk_get_exe_interface() { return s_exe_interface; }

VESK_RTL_PLUGIN::~VESK_RTL_PLUGIN() = default;

struct VESK_RTL_PROCESS_INFO::IMPL {
    // Plug-ins are called in the order they were added and are not owned; one added twice is
    // called twice.
    std::vector<VESK_RTL_PLUGIN*> plugins;
};

// Created on first need and never freed: plug-ins may be called until the
// process ends.
VESK_RTL_PROCESS_INFO::IMPL* VESK_RTL_PROCESS_INFO::s_impl = nullptr;

VESK_RTL_PROCESS_INFO::VESK_RTL_PROCESS_INFO() {
    // The add and notify methods use s_impl without a null check, so an object must have been
    // constructed before they run.
    if (s_impl == nullptr) s_impl = new IMPL;
}

void VESK_RTL_PROCESS_INFO::add_plugin(VESK_RTL_PLUGIN* plugin) {
    VESK_ASSERT(plugin);
    s_impl->plugins.push_back(plugin);
}

void VESK_RTL_PROCESS_INFO::after_create(VESK_RTL_STAGE* stage) {
    VESK_ASSERT(stage);
    // Indexing with a fresh size each round keeps the loop valid when a plug-in adds another
    // during the call.
    for (size_t i = 0; i < s_impl->plugins.size(); ++i) s_impl->plugins[i]->after_create(stage);
}

void VESK_RTL_PROCESS_INFO::before_destroy(VESK_RTL_STAGE* stage) {
    VESK_ASSERT(stage);
    for (size_t i = 0; i < s_impl->plugins.size(); ++i) s_impl->plugins[i]->before_destroy(stage);
}

void VESK_RTL_PROCESS_INFO::reset_for_tests() {
    if (s_impl != nullptr) s_impl->plugins.clear();
}
