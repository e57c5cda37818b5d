// Stage agents: the default hooks, attaching and detaching, the calling
// rule of the hooks and the two recursive agents.
#include "stage/vesk_rtl_stage_agent.h"

#include <algorithm>

#include "tarn/tarn.h"
#include "stage/vesk_rtl_stage_impl.h"
#include "stage/vesk_utils.h"

using AGENT = VESK_RTL_STAGE::AGENT;

// ---------------------------------------------------------------------------
// Agent base
// ---------------------------------------------------------------------------

AGENT::AGENT(VESK_RTL_STAGE* stage) : m_stage(nullptr) {
    // A null stage leaves the agent unattached. Otherwise IMPL::attach fills in m_stage, so the
    // agent is already in the stage's list before a derived constructor body runs.
    if (stage != nullptr) stage->attach(this);
}

AGENT::~AGENT() {
    // An agent already detached has a null m_stage, so its destructor does not touch the stage,
    // which may be gone by then.
    if (m_stage == nullptr) return;
    VESK_RTL_STAGE* stage = m_stage;
    m_stage = nullptr;
    stage->detach(this);
}

// An agent has to override this to return true to be listed by agents_notified_in_uniquify.
bool AGENT::notify_in_uniquify() { return false; }
void AGENT::before_elaboration() {}
void AGENT::before_elaborate_partition(TARN_PARTITION&) {}
void AGENT::after_elaboration() {}
// True stands for success, so an agent that does not override this hook reports no failure. The
// same holds for the other hooks that default to true.
bool AGENT::after_elaborate_partition(TARN_PARTITION&) { return true; }
void AGENT::before_link(TARN_PARTITION&, std::string&) {}
void AGENT::after_link(TARN_PARTITION&, const std::string&, std::string&) {}
bool AGENT::before_uniquify(const std::set<std::string>&) { return true; }
void AGENT::before_uniquify_partition(TARN_PARTITION&) {}
bool AGENT::after_uniquify() { return true; }
bool AGENT::after_uniquify_partition(TARN_PARTITION&) { return true; }
void AGENT::after_insert_flat_entity(HDB_ENTITY*) {}
void AGENT::before_destroy_flat_entity(HDB_ENTITY*) {}
void AGENT::hook_14() {}
void AGENT::hook_15() {}
void AGENT::after_analyze_file(HDB_SOURCE_FILE*) {}
void AGENT::after_create_partition(TARN_PARTITION&) {}
void AGENT::before_dissolve_partition(TARN_PARTITION&) {}
void AGENT::before_synthesis(TARN_PARTITION&) {}
void AGENT::after_synthesis(TARN_PARTITION&) {}
void AGENT::on_save_design() {}
void AGENT::partition_state_changed(TARN_PARTITION&, PARTITION_STATE, PARTITION_STATE) {}

// ---------------------------------------------------------------------------
// Attaching and detaching
// ---------------------------------------------------------------------------

void VESK_RTL_STAGE::attach(AGENT* agent) { m_impl->attach(agent); }
void VESK_RTL_STAGE::detach(AGENT* agent) { m_impl->detach(agent); }

// Appends without checking for duplicates, so an agent attached twice is listed twice. The list
// holds plain pointers and does not own the agents; each must detach before it is destroyed, which
// the base destructor does.
void VESK_RTL_STAGE::IMPL::attach(AGENT* agent) {
    VESK_ASSERT(agent);
    m_agents.push_back(agent);
    if (agent->m_stage != m_stage) agent->m_stage = m_stage;
}

void VESK_RTL_STAGE::IMPL::detach(AGENT* agent) {
    auto last = std::find(m_agents.rbegin(), m_agents.rend(), agent);
    // A reverse iterator's base() is one place after its element, so std::next is needed to erase
    // the right one. With agents A, B, C and B to detach, last.base() points at C and
    // std::next(last).base() at B.
    if (last != m_agents.rend()) m_agents.erase(std::next(last).base());
    // Done even when the agent was not in the list; detach_all_agents relies on that case. A null
    // agent changes nothing.
    if (agent != nullptr) agent->m_stage = nullptr;
}

void VESK_RTL_STAGE::IMPL::detach_all_agents() {
    VESK_RTL_STAGE* stage = m_stage;
    VESK_ASSERT(stage);
    std::vector<AGENT*> agents;
    // The list is emptied before the loop, so the detach calls below find nothing to erase and
    // cannot invalidate the vector being walked. Each agent must still be alive here, as its
    // m_stage is read and cleared.
    agents.swap(m_agents);
    for (AGENT* agent : agents) {
        VESK_ASSERT(stage == agent->m_stage);
        agent->m_stage = nullptr;
        detach(agent);
    }
}

// ---------------------------------------------------------------------------
// Hooks as the steps call them
// ---------------------------------------------------------------------------

std::vector<AGENT*> VESK_RTL_STAGE::IMPL::agents_notified_in_uniquify() {
    // The result is a snapshot of plain pointers: agents attached later are missing from it, and
    // one destroyed later leaves a dangling entry.
    std::vector<AGENT*> out;
    for_each_agent([&](AGENT& a) {
        if (a.notify_in_uniquify()) out.push_back(&a);
    });
    return out;
}

void VESK_RTL_STAGE::IMPL::notify_before_elaboration() {
    for_each_agent([](AGENT& a) { a.before_elaboration(); });
}
void VESK_RTL_STAGE::IMPL::notify_before_elaborate_partition(TARN_PARTITION& p) {
    for_each_agent([&](AGENT& a) { a.before_elaborate_partition(p); });
}
void VESK_RTL_STAGE::IMPL::notify_after_elaboration() {
    for_each_agent([](AGENT& a) { a.after_elaboration(); });
}
bool VESK_RTL_STAGE::IMPL::notify_after_elaborate_partition(TARN_PARTITION& p) {
    // The agents' results are combined into one value, which goes back to the elaboration step;
    // hooks called through for_each_agent have no such say.
    return for_each_agent_and([&](AGENT& a) { return a.after_elaborate_partition(p); });
}
void VESK_RTL_STAGE::IMPL::notify_before_link(TARN_PARTITION& p, std::string& snapshot) {
    // The agents receive the same string by reference, so a change made by one is seen by those
    // called after it and by the caller.
    for_each_agent([&](AGENT& a) { a.before_link(p, snapshot); });
}
void VESK_RTL_STAGE::IMPL::notify_after_link(TARN_PARTITION& p, const std::string& at_start, std::string& snapshot) {
    // at_start is read-only for the agents, while snapshot can still be changed and carries the
    // change back to the caller.
    for_each_agent([&](AGENT& a) { a.after_link(p, at_start, snapshot); });
}
bool VESK_RTL_STAGE::IMPL::notify_before_uniquify(const std::set<std::string>& precompiled_hpaths) {
    return for_each_agent_and([&](AGENT& a) { return a.before_uniquify(precompiled_hpaths); });
}
void VESK_RTL_STAGE::IMPL::notify_before_uniquify_partition(TARN_PARTITION& p) {
    for_each_agent([&](AGENT& a) { a.before_uniquify_partition(p); });
}
bool VESK_RTL_STAGE::IMPL::notify_after_uniquify() {
    return for_each_agent_and([](AGENT& a) { return a.after_uniquify(); });
}
bool VESK_RTL_STAGE::IMPL::notify_after_uniquify_partition(TARN_PARTITION& p) {
    return for_each_agent_and([&](AGENT& a) { return a.after_uniquify_partition(p); });
}
void VESK_RTL_STAGE::IMPL::notify_after_insert_flat_entity(HDB_ENTITY* e) {
    for_each_agent([&](AGENT& a) { a.after_insert_flat_entity(e); });
}
void VESK_RTL_STAGE::IMPL::notify_before_destroy_flat_entity(HDB_ENTITY* e) {
    for_each_agent([&](AGENT& a) { a.before_destroy_flat_entity(e); });
}
void VESK_RTL_STAGE::IMPL::notify_after_analyze_file(HDB_SOURCE_FILE* f) {
    for_each_agent([&](AGENT& a) { a.after_analyze_file(f); });
}
void VESK_RTL_STAGE::IMPL::notify_after_create_partition(TARN_PARTITION& p) {
    for_each_agent([&](AGENT& a) { a.after_create_partition(p); });
}
void VESK_RTL_STAGE::IMPL::notify_before_dissolve_partition(TARN_PARTITION& p) {
    for_each_agent([&](AGENT& a) { a.before_dissolve_partition(p); });
}
void VESK_RTL_STAGE::IMPL::notify_before_synthesis(TARN_PARTITION& p) {
    for_each_agent([&](AGENT& a) { a.before_synthesis(p); });
}
void VESK_RTL_STAGE::IMPL::notify_after_synthesis(TARN_PARTITION& p) {
    for_each_agent([&](AGENT& a) { a.after_synthesis(p); });
}
void VESK_RTL_STAGE::IMPL::notify_on_save_design() {
    for_each_agent([](AGENT& a) { a.on_save_design(); });
}

// ---------------------------------------------------------------------------
// Recursive agents
// ---------------------------------------------------------------------------

bool VESK_RTL_RECURSIVE_ELABORATION::after_elaborate_partition(TARN_PARTITION& partition) {
    VESK_RTL_STAGE* stage = get_stage();
    VESK_ASSERT(stage);
    bool result = true;
    // The next sibling is read after the child has been elaborated, so elaboration must leave the
    // child alive and linked to its siblings.
    for (TARN_PARTITION* child = partition.begin_child(); child != partition.end_child();
         child = child->get_next_sibling()) {
        bool child_result = stage->elaborate(*child);
        // The call is made before the results are combined, so one failure does not stop the rest:
        // with results true, false, true, the third child is still elaborated and the total is
        // false.
        result = child_result && result;
    }
    return result;
}

// Links the direct children after their parent. The hook returns nothing, so it cannot pass a
// child's outcome back, and the caller's snapshot is left unchanged.
void VESK_RTL_RECURSIVE_LINK::after_link(TARN_PARTITION& partition, const std::string& snapshot_at_start,
                                         std::string& caller_snapshot) {
    (void)caller_snapshot;
    VESK_RTL_STAGE* stage = get_stage();
    // An agent without a stage does nothing here, whereas the elaboration agent asserts that it
    // has one.
    if (stage == nullptr) return;
    for (TARN_PARTITION* child = partition.begin_child(); child != partition.end_child();
         child = child->get_next_sibling()) {
        // Each child starts from a fresh copy of the parent's starting snapshot, so changes made
        // while linking one child reach neither its siblings nor the parent.
        std::string snapshot = snapshot_at_start;
        stage->link(*child, snapshot);
    }
}
