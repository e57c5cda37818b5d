#!/usr/bin/env bash
# The structured-ASIC preparation on real designs:
# 1. picorv32 as the core: in the structured-ASIC flow, post_uniquify_sasic
#    passes, and its netlist before and after the step, dumped as Verilog,
#    is equivalent to the source (co-simulation);
# 2. a design with a latch: the core's design rules refuse it, the command
#    fails and the flow says so; the hand-off is refused as not available in
#    this build; outside the flow the gated commands do nothing.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog
need_corpus
need_equiv_check

# 1. picorv32.
corpus_flow_dump picorv32 "prepared picorv32" rtl_mega_dump post_post_uniquify \
    $'set_sasic_handoff_flow\nelaborate\nuniquify\npost_uniquify_sasic' || fail "post_uniquify_sasic on picorv32"
dump_equivalent picorv32 "post-uniquify structured-ASIC" || fail "picorv32 changed its function"
before="$work/picorv32/dump/${top}_pre_post_uniquify.v"
[ -s "$before" ] || fail "no dump before the step"

# 2. A latch in the core.
dir="$work/latch"
write_settings "$dir" latchy
cat > "$dir/latchy.v" <<'V'
module latchy(input en, input d, output reg q);
  always @* if (en) q = d;
endmodule
V
write_flow "$dir" <<'T'
analyze_files -files latchy.v
puts "outside: [post_uniquify_sasic -no_such_option]"
set_sasic_handoff_flow
elaborate
uniquify
if {[catch {post_uniquify_sasic} e]} { puts "post_uniquify_sasic: failed" } else { puts "post_uniquify_sasic: ok" }
if {[catch {sasic -handoff} e]} { puts "handoff: failed" } else { puts "handoff: ok" }
sasic
puts "done"
T
run_flow "$dir"
expect_line "outside: "
expect_match '^Error.*Latch "q.*" cannot be built in the structured-ASIC core'
expect_line "post_uniquify_sasic: failed"
expect_match '^Error.*The structured-ASIC hand-off (periphery merge and hand-off netlist) is not available in this build'
expect_line "handoff: failed"
expect_line "done"
expect_no_line "Internal Error"
echo PASS
