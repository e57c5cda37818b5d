#include "report/vesk_netlist_dumper.h"

VESK_NETLIST_DUMPER::~VESK_NETLIST_DUMPER() = default;
