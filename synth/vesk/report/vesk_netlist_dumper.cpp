#include "report/vesk_netlist_dumper.h"

#include <memory>

#include "stage/vesk_stage_services.h"

VESK_NETLIST_DUMPER::~VESK_NETLIST_DUMPER() = default;

namespace {
// Every stage creates its netlist dumper through this.
[[maybe_unused]] const bool s_stage_service_registered = [] {
    vesk_stage_services().create_netlist_dumper = [](VESK_RTL_STAGE* stage) {
        return std::make_shared<VESK_NETLIST_DUMPER>(stage);
    };
    return true;
}();
}  // namespace
