#!/usr/bin/env bash
# The design-interface road of torvane_syn (--dni) on small designs: a
# missing module below two instances, an output bus left partly undriven,
# a child module the model-to-gate conversion cannot join, designs of
# several modules, and source kinds the road does not take; designs of
# cells that have no one node in either netlist (shifts by a signed or an
# out-of-range amount, division, remainder, powers) reach atoms equivalent
# to their source.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check
# The road writes its debug dumps in the working folder.
cd "$work"

# A three-level hierarchy whose third level is missing: one error per
# unfolded instance path, one row of the "Undefined Entities" panel, and the
# run fails at elaborate_ddm.
dir="$work/missing"
mkdir -p "$dir"
cat > "$dir/top.v" <<'V'
module top(input a, input b, output y, output z);
  mid m1(.a(a), .y(y));
  mid m2(.a(b), .y(z));
endmodule
module mid(input a, output y);
  leaf l(.i(a), .o(y));
endmodule
V
write_settings "$dir" top "source = top.v"
run_syn --project "$dir" --dni
[ "$rc" -eq 1 ] || fail "missing module: exit status $rc, not 1"
expect_line "torvane_syn: failed at elaborate_ddm"
expect_count 1 'Instance "m1|l" instantiates undefined entity "leaf"'
expect_count 1 'Instance "m2|l" instantiates undefined entity "leaf"'
expect_count 2 'instantiates undefined entity'
expect_no_line "Internal Error"
report="$(ls "$dir"/*.rpt 2>/dev/null | head -1)"
if [ -n "$report" ]; then
    rows="$(awk '/Undefined Entities/{on=1} on && /leaf/' "$report" | wc -l)"
    [ "$rows" -eq 1 ] || fail "missing module: $rows rows for leaf in the Undefined Entities panel of $report"
fi
echo "ok: missing module"

# Bits 3, 1, 0, 2 and 7 of an output bus nothing drives: one warning whose
# port name carries the range; the road goes on to its closing note.
dir="$work/undriven"
mkdir -p "$dir"
cat > "$dir/top.v" <<'V'
module top(input [2:0] a, output [7:0] q);
  assign q[6:4] = a;
endmodule
V
write_settings "$dir" top "source = top.v"
run_syn --project "$dir" --dni
expect_ok "undriven bits"
expect_count 1 'Output port "q[0..3,7]" in top-level entity "top" does not have a driver.'
expect_line "torvane_syn: synthesize done"
expect_match "^torvane_syn: finished in .*; 0 LUTs (0 levels), 0 registers, 11 I/O atoms$"
echo "ok: undriven bits"

# A device cell of the family converts and goes on to its atom.
dir="$work/cell"
mkdir -p "$dir"
cat > "$dir/top.v" <<'V'
module top(input a, input b, output y);
  LGCELL #(.LUT_MASK(64'h6666)) c(.DATAA(a), .DATAB(b), .COMBOUT(y));
endmodule
(* blackbox *) module LGCELL(input DATAA, DATAB, DATAC, DATAD, DATAE, DATAF, output COMBOUT);
  parameter LUT_MASK = 0;
endmodule
V
write_settings "$dir" top "source = top.v"
run_syn --project "$dir" --dni
expect_ok "device cell"
expect_line "torvane_syn: synthesize done"
echo "ok: device cell"

# A child module the conversion cannot join into the partition's netlist
# (a bidirectional port): the error names the instance, the run fails at the
# conversion with exit status 1, and the design database holds no snapshot
# (nothing was saved, not even in part).
dir="$work/refused"
mkdir -p "$dir"
cat > "$dir/top.v" <<'V'
module top(input a, input e, inout p, output y);
  pad u(.a(a), .e(e), .p(p), .y(y));
endmodule
module pad(input a, input e, inout p, output y);
  assign p = e ? a : 1'bz;
  assign y = p;
endmodule
V
write_settings "$dir" top "source = top.v"
run_syn --project "$dir" --dni
[ "$rc" -eq 1 ] || fail "refused child: exit status $rc, not 1"
expect_line "torvane_syn: failed at convert_ddm"
expect_match "Can't convert instance \"u\" of \"pad\" to the gate netlist: its bidirectional port \"p\""
expect_no_line "torvane_syn: post_process_and_save_tarn_design"
expect_no_line "Internal Error"
if [ -d "$dir/tv_db" ]; then
    saved="$(find "$dir/tv_db" -type f ! -name '*.crell' ! -name '*.lock' | head -1)"
    [ -z "$saved" ] || fail "refused child: the failed run left $saved in the design database"
fi
echo "ok: conversion failure"

# Designs of several modules: each instance of the design's own modules
# becomes its module's conversion inside the one partition netlist; the
# atoms behave as the source (proved for the combinational design: two
# instances of one module, a constant input, a port fed straight through,
# an inverted connection, two levels; co-simulated for the registered
# three-level one).
if command -v iverilog >/dev/null && command -v berkeley-abc >/dev/null && [ -x "$equiv_check" ]; then
    dir="$work/modules"
    mkdir -p "$dir"
    cat > "$dir/top.v" <<'V'
module top(input [3:0] a, input [3:0] b, input c, output [3:0] y, output [1:0] z, output w);
  wire [3:0] s;
  add4 u0(.x(a), .y(b), .o(s));
  add4 u1(.x(s), .y(4'd3), .o(y));
  pass p(.i(c), .o(z[0]));
  pass q(.i(~c), .o(z[1]));
  nest n(.a(a[0]), .b(b[0]), .o(w));
endmodule
module add4(input [3:0] x, input [3:0] y, output [3:0] o); assign o = x + y; endmodule
module pass(input i, output o); assign o = i; endmodule
module inv(input i, output o); assign o = ~i; endmodule
module nest(input a, input b, output o); wire t; inv r(.i(a & b), .o(t)); assign o = t ^ a; endmodule
V
    for fixture in "$dir/top.v:auto" "$root/tests/data/partition/three.v:sim"; do
        src="${fixture%%:*}"
        method="${fixture##*:}"
        name="$(basename "$src" .v)"
        proj="$work/modules_$name"
        mkdir -p "$proj"
        write_settings "$proj" top "source = $src"
        out="$(cd "$proj" && env TORVANE_INI_engines_atom_verilog_directory="$proj/atoms" \
            "$syn" --project "$proj" --dni 2>&1)"
        rc=$?
        printf '%s\n' "$out"
        expect_ok "modules of $name"
        expect_match "^torvane_syn: convert_ddm done in"
        expect_no_errors "modules of $name"
        "$equiv_check" --gold "$src" --gate "$proj/atoms/top_atoms.v" --top top --method "$method" ||
            fail "modules of $name: the atom netlist differs from its source"
    done
    echo "ok: several modules"
fi

# A TRELL text design file and a schematic are refused in this mode, each
# with the error naming its kind; nothing is elaborated and the design
# database holds no half-written file.
for kind in tdf:TDF bdf:BDF; do
    ext="${kind%%:*}"
    name="${kind##*:}"
    dir="$work/kind_$ext"
    mkdir -p "$dir"
    printf 'SUBDESIGN top\n(\n  a : INPUT;\n  y : OUTPUT;\n)\nBEGIN\n  y = a;\nEND;\n' > "$dir/top.$ext"
    write_settings "$dir" top "source = top.$ext"
    run_syn --project "$dir" --dni
    [ "$rc" -eq 1 ] || fail "$ext file: exit status $rc, not 1"
    expect_line "torvane_syn: failed at analyze_files"
    expect_match "of type \"$name\". Convert $name files to Verilog or VHDL"
    expect_no_line "torvane_syn: elaborate_ddm"
    expect_no_line "Internal Error"
    if [ -d "$dir/tv_db" ]; then
        leftovers="$(find "$dir/tv_db" -name '*.tmp*' -o -name '*.part' | head -1)"
        [ -z "$leftovers" ] || fail "$ext file: half-written file $leftovers"
    fi
    echo "ok: $ext file refused"
done

# --ddm-verilog belongs to the design-interface road.
run_syn --project "$work/undriven" --ddm-verilog "$work/x.v"
[ "$rc" -eq 2 ] || fail "--ddm-verilog without --dni: exit status $rc, not 2"
expect_line "--ddm-verilog needs --dni"
for case in "--dni --dni-sweep-mode 5:needs a mode from 0 to 4" "--dni --dni-sweep-mode:needs a mode from 0 to 4" \
    "--dni-sweep-mode 2:--dni-sweep-mode needs --dni"; do
    run_syn --project "$work/undriven" ${case%%:*}
    [ "$rc" -eq 2 ] || fail "${case%%:*}: exit status $rc, not 2"
    expect_line "${case#*:}"
done
echo "ok: options"

# A script drives the road's steps itself with --dni -t: elaboration into
# the model and its post-processing only, the model written as asked, and
# the formal-verification script and hints of the elaborated model.
printf 'package require ::torvane::interactive_synthesis\nanalyze_files\nelaborate_ddm\npost_elab_ddm\nwrite_ddm_verilog model.v\ngenerate_dni_zek_hints Elaborated\n' \
    > "$work/undriven/steps.tcl"
out="$(cd "$work/undriven" && "$syn" --project "$work/undriven" --dni -t steps.tcl 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_ok "--dni -t"
grep -q '^module ' "$work/undriven/model.v" || fail "--dni -t: no model written"
for f in zek_post_elab.tcl hints_post_elab.txt zek_tamsel_hints.tcl; do
    [ -s "$work/undriven/verification/post_elab/$f" ] || fail "--dni -t: no verification file $f"
done
grep -qF "set zek_top \"top\"" "$work/undriven/verification/post_elab/zek_post_elab.tcl" ||
    fail "--dni -t: the verification script names another top"
expect_no_line "torvane_syn: synthesize"
run_syn --dni -t "$work/undriven/steps.tcl"
[ "$rc" -eq 2 ] || fail "--dni -t without --project: exit status $rc, not 2"
expect_line "--dni needs --project DIR"
echo "ok: --dni with a script"

# Designs of division, remainder, powers (by constant, variable and
# negative exponents), shifts by a signed amount or reading beyond the
# shifted word, selects (a state machine's cases, a one-hot grant under a
# constant default, decoded opcodes beside a zero test, a controller's wide
# multiplexing), instances that leave an input or an output open, memories
# of every kind the RAM atoms take (a clocked read through the register that
# powers up unknown becoming a block RAM), and register and latch primitives
# with the controls their plain node lacks (checked against a behavioural
# model, GOLD, where the source is made of primitives), on both roads: the
# design-model road finishes without errors, its atoms equal the source (a
# 32-bit divider, the powers, which yosys' SAT miter cannot take, and the
# state machine by co-simulation) and it has the gate road's LUT and
# register counts.
counts() {
    sed -n 's/^torvane_syn: finished in .*; \([0-9]*\) LUTs ([0-9]* levels), \([0-9]*\) registers, [0-9]* I\/O atoms$/\1 \2/p' <<<"$1"
}
while read -r file top method gold; do
    dir="$work/cells/$(basename "$file" .v)"
    write_settings "$dir/gate" "$top"
    write_settings "$dir/dni" "$top"
    run_syn --project "$dir/gate" "$root/tests/data/$file" >/dev/null
    expect_ok "$file on the gate road"
    gate_counts="$(counts "$out")"
    out="$(cd "$dir/dni" && env TORVANE_INI_engines_atom_verilog_directory="$dir/dni/atoms" \
        "$syn" --project . --dni "$root/tests/data/$file" 2>&1)" ||
        { printf '%s\n' "$out"; fail "$file: --dni failed"; }
    expect_no_errors "$file"
    dni_counts="$(counts "$out")"
    [ -n "$gate_counts" ] && [ -n "$dni_counts" ] || fail "$file: a closing line has no counts"
    read -r gl gr <<<"$gate_counts"
    read -r dl dr <<<"$dni_counts"
    [ "$dr" -eq "$gr" ] || fail "$file: $dr registers, $gr on the gate road"
    [ "$dl" -eq "$gl" ] || fail "$file: $dl LUTs, $gl on the gate road"
    "$equiv_check" --gold "$root/tests/data/${gold:-$file}" --gate "$dir/dni/atoms/${top}_atoms.v" --top "$top" \
        --method "$method" || fail "$file: the atom netlist differs from its source"
    echo "ok: $file, $dl LUTs and $dr registers ($gl and $gr on the gate road)"
done <<'TABLE'
qor/rom_lut.v              top           sat
arith/div32.v              top           sim
arith/expand_div32.v       top           sim
constructs/shifts.v        shifts        sat
constructs/power.v         power         sim
constructs/power_signed.v  power_signed  sim
control/memctl.v           top           sat
qor/fsm_mux.v              top           sim
qor/onehot_mux.v           top           sat
arith/expand_alu32.v       top           sat
elab/parts/ties.v          ties          sat
uniquify/three.v           three         sim
primitives/primitives_controls.v primitives_controls sim primitives/primitives_controls_model.v
ram_atoms.v                ram_atoms     sim
TABLE
