/*
 * Keeps one process-wide list of call strings in the order recorded, and labels a partition by its
 * name and compile kind.
 */
#include "engines/engines.h"
#include "tarn/tarn.h"

namespace SYNTH::LLIS {

namespace {
std::vector<std::string>& calls() {
    static std::vector<std::string> list;
    return list;
}
}  // namespace

void llis_record_call(const std::string& call) { calls().push_back(call); }
// Returns the live list, so later recording or clearing shows through the reference.
const std::vector<std::string>& llis_recorded_calls() { return calls(); }
void llis_clear_recorded_calls() { calls().clear(); }
std::string llis_partition_text(const TARN_PARTITION& partition, bool recompile) {
    return partition.get_name() + (recompile ? " recompile" : " full");
}

}  // namespace SYNTH::LLIS
