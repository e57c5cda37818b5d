#!/usr/bin/env bash
# The structured-ASIC preparation on real designs:
# 1. picorv32 as the core: in the structured-ASIC flow, post_uniquify_sasic
#    passes, and its netlist before and after the step, dumped as Verilog,
#    is equivalent to the source (co-simulation);
# 2. a design with a latch: the core's design rules refuse it, the command
#    fails and the flow says so; without anchors and a periphery the hand-off
#    fails and says why; outside the flow the gated commands do nothing;
# 3. the hand-off of picorv32 and of a design in three partitions: anchors,
#    the periphery tool, then "sasic -handoff" writes <dir>/<top>.sv, which
#    iverilog and yosys read and which behaves like the source; the periphery
#    tool's files are removed; a hand-off folder blocked by a file fails the
#    command, and the files are kept for the next try.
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
expect_match "^Error.*The structured-ASIC hand-off cannot be done: the periphery tool's netlist is not in the design database"
expect_line "handoff: failed"
expect_line "done"
expect_no_line "Internal Error"

# 3. The hand-off.
handoff() {
    local name="$1" dir="$2" file="$3" top="$4" method="$5"
    shift 5
    write_settings "$dir" "$top" "$@"
    write_flow "$dir" <<T
analyze_files -files [list $file]
set_sasic_handoff_flow
elaborate
uniquify
post_uniquify_sasic
insert_anchor_points_sasic
vanu_periphery
set anchors [glob -nocomplain *_vanu_sasic.anchors.txt]
if {[llength \$anchors] != 1} { error "the periphery tool wrote no anchor file" }
file delete -force sasic_handoff
close [open sasic_handoff w]
if {[catch {sasic -handoff} e]} { puts "blocked: failed" } else { puts "blocked: ok" }
puts "kept: [llength [glob -nocomplain *_vanu_sasic.anchors.txt]]"
file delete sasic_handoff
sasic -handoff
puts "removed: [llength [glob -nocomplain *_vanu_sasic.anchors.txt *_vanu_sasic.v]]"
puts "handed off"
T
    # The first hand-off's folder is a regular file: the command fails.
    run_flow "$dir"
    expect_ok "$name: the flow"
    expect_line "blocked: failed"
    expect_line "kept: 1"
    expect_line "removed: 0"
    expect_line "handed off"
    expect_no_line "Internal Error"
    local sv
    sv="$(ls "$dir"/sasic_handoff/*.sv 2>/dev/null | head -1)"
    [ -s "$sv" ] || fail "$name: no hand-off netlist in $dir/sasic_handoff"
    [ "$(basename "$sv")" = "$top.sv" ] || fail "$name: the hand-off netlist is $(basename "$sv"), not $top.sv"
    local gold="${GOLD:-$file}" lib=()
    [ -z "${LIB:-}" ] || lib=(--lib "$LIB")
    iverilog -g2012 -t null "$sv" "${lib[@]:1}" || fail "$name: iverilog does not read $sv"
    yosys -q -p "read_verilog -sv $sv" >/dev/null || fail "$name: yosys does not read $sv"
    # The top partition's module is the first one written.
    local gate_top
    gate_top="$(sed -n 's,^// Definition of module ,,p' "$sv" | head -1)"
    "$equiv_check" --gold "$gold" --gate "$sv" "${lib[@]}" --top "$top" --gate-top "$gate_top" --method "$method" ||
        fail "$name: the hand-off netlist differs from the source"
}
handoff picorv32 "$work/handoff-picorv32" "$corpus/picorv32/picorv32.v" picorv32 sim
cp "$root/tests/data/partition/three.v" "$work/three.v"
handoff three "$work/handoff-three" "$work/three.v" top sim \
    "partition = mid_part : |u_mid" "partition = leaf_part : |u_mid|u_leaf"

echo PASS
