// A gate node's own data kept on its design-model instance between a
// gate-to-model and the next model-to-gate conversion.
#include <cstring>
#include <span>

#include "ddmx/ddmx_writer.h"
#include "sgate/sgate.h"

namespace {

// Kinds whose payload holds settings only, no terminal layout.
bool keeps_own_data(const CDB_SGATE_NODE* node) {
    switch (node->get_sgate_type()) {
    case CDB_SGATE_BUFFER_ENUM:
    case CDB_SGATE_DFF_ENUM:
    case CDB_SGATE_LATCH_ENUM:
    case CDB_SGATE_WYSIWYG_ENUM:
    case CDB_SGATE_DYNAMIC_ATOM_ENUM: return true;
    default: return false;
    }
}

// The record: gate type, sub-type, the counts of integers and texts, the
// integers, then each text as its length and bytes.
uint8_t* put(uint8_t* out, const void* p, size_t n) {
    if (n) std::memcpy(out, p, n);
    return out + n;
}

bool get(std::span<const uint8_t> in, size_t& at, void* p, size_t n) {
    if (in.size() - at < n) return false;
    std::memcpy(p, in.data() + at, n);
    at += n;
    return true;
}

// One payload per thread, emptied for each node: its lists keep their room,
// so a netlist of many registers does not allocate them anew.
CDB_SGATE_NODE::PAYLOAD& scratch_payload() {
    thread_local CDB_SGATE_NODE::PAYLOAD payload;
    return payload;
}

}  // namespace

void DDMX_WRITER::save_sgate_node_data(DDM_INSTANCE* inst, const CDB_SGATE_NODE* node) {
    if (!inst || !node || !keeps_own_data(node)) return;
    CDB_SGATE_NODE::PAYLOAD& payload = scratch_payload();
    payload.ints.clear();
    payload.texts.clear();
    node->save_payload(payload);
    const int32_t head[4] = {static_cast<int32_t>(node->get_sgate_type()), node->get_sub_type(),
                             static_cast<int32_t>(payload.ints.size()), static_cast<int32_t>(payload.texts.size())};
    size_t bytes = sizeof head + payload.ints.size() * sizeof(int64_t);
    for (const std::string& t : payload.texts) bytes += sizeof(uint32_t) + t.size();
    // Sized once and written in place, in the instance's kept data.
    uint8_t* out = put(inst->set_kept_data(bytes), head, sizeof head);
    out = put(out, payload.ints.data(), payload.ints.size() * sizeof(int64_t));
    for (const std::string& t : payload.texts) {
        const uint32_t n = static_cast<uint32_t>(t.size());
        out = put(out, &n, sizeof n);
        out = put(out, t.data(), t.size());
    }
}

void DDMX_WRITER::restore_sgate_node_data(const DDM_INSTANCE* inst, CDB_SGATE_NODE* node) {
    if (!inst || !node || !keeps_own_data(node)) return;
    const std::span<const uint8_t> in = inst->kept_data();
    if (!in.data()) return;
    size_t at = 0;
    int32_t head[4] = {};
    if (!get(in, at, head, sizeof head) || head[0] != static_cast<int32_t>(node->get_sgate_type()) ||
        head[1] != node->get_sub_type() || head[2] < 0 || head[3] < 0)
        return;
    CDB_SGATE_NODE::PAYLOAD payload;
    payload.ints.resize(static_cast<size_t>(head[2]));
    if (!get(in, at, payload.ints.data(), payload.ints.size() * sizeof(int64_t))) return;
    for (int32_t k = 0; k < head[3]; ++k) {
        uint32_t n = 0;
        if (!get(in, at, &n, sizeof n) || in.size() - at < n) return;
        payload.texts.emplace_back(reinterpret_cast<const char*>(in.data() + at), n);
        at += n;
    }
    size_t ii = 0, ti = 0;
    node->load_payload(payload, ii, ti);
}
