#!/usr/bin/env bash
# HDL primitives and device cells on the design-interface road (--dni),
# each fixture also run on the gate netlist's road: every primitive family
# with a device logic cell by name that no source declares (a two-bit bus
# on its one-bit DATAA: one width warning, the bus's right bit kept) and a
# bidirectional pad, whose mapped model and atoms are equivalent to the
# behavioural model; logic cells declared or not with short and full truth
# tables, and a table the atom check refuses failing the run; a WYSIWYG
# register without a power-up value; the parameter panel of parameterised
# children; I/O settings written as parameters of I/O buffers reaching the
# design database as on the gate road; and a register of another kind
# marked as a WYSIWYG register.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check

# both_roads DIR TOP: the gate road, then the model road (its mapped model
# in DIR/model.v, its atoms in DIR/dni/); both must succeed without errors.
both_roads() {
    local dir="$1" top="$2"
    out="$(cd "$dir" && "$syn" --project . 2>&1)"
    rc=$?
    printf '%s\n' "$out"
    expect_ok "$top on the gate road"
    expect_no_errors "$top on the gate road"
    gate_out="$out"
    out="$(cd "$dir" && env TORVANE_INI_engines_atom_verilog_directory="$dir/dni" "$syn" --project . --dni \
        --ddm-verilog "$dir/model.v" 2>&1)"
    rc=$?
    printf '%s\n' "$out"
    expect_ok "$top on the model road"
    expect_no_errors "$top on the model road"
    expect_no_line "Internal Error"
    expect_line "torvane_syn: synthesize done"
}

# equivalent GOLD DIR TOP: the mapped model and the atoms of the model road
# are equivalent to GOLD.
equivalent() {
    "$equiv_check" --gold "$1" --gate "$2/model.v" --top "$3" --method sim || fail "$3: the mapped model differs"
    "$equiv_check" --gold "$1" --gate "$2/dni/$3_atoms.v" --top "$3" --method sim || fail "$3: the atoms differ"
}

# Every primitive family, a logic cell by name and a bidirectional pad.
dir="$work/all"
write_settings "$dir" primitives "source = primitives.v"
cp "$root/tests/data/primitives/primitives.v" "$dir/"
both_roads "$dir" primitives
expect_count 1 "Warning (16278): Port \"dataa[1]\" on the entity instantiation of \"LGCELL\""
equivalent "$root/tests/data/primitives/primitives_model.v" "$dir" primitives
echo "ok: every primitive family"

# Logic cells with a truth table of 4 and of 64 bits, declared by the
# source or not, with no other primitive beside them: y = a xor b.
for declared in yes no; do
    for mask in "4'h6" "64'h6666666666666666"; do
        dir="$work/cell_${declared}_${mask%%\'*}"
        mkdir -p "$dir"
        {
            echo "module top(input a, input b, output y);"
            echo "  LGCELL #(.LUT_MASK($mask)) c(.DATAA(a), .DATAB(b), .COMBOUT(y));"
            echo "endmodule"
            [ "$declared" = no ] || echo "(* blackbox *) module LGCELL(input DATAA, DATAB, DATAC, DATAD, DATAE, DATAF,
  output COMBOUT); parameter LUT_MASK = 0; endmodule"
        } > "$dir/top.v"
        printf 'module top(input a, input b, output y);\n  assign y = a ^ b;\nendmodule\n' > "$dir/gold.v"
        write_settings "$dir" top "source = top.v"
        both_roads "$dir" top
        equivalent "$dir/gold.v" "$dir" top
        echo "ok: logic cell declared=$declared mask=$mask"
    done
done

# A truth table the atom check refuses fails the model road.
dir="$work/bad_mask"
mkdir -p "$dir"
cat > "$dir/top.v" <<'V'
module top(input a, input b, output y);
  LGCELL #(.LUT_MASK("not a mask")) c(.DATAA(a), .DATAB(b), .COMBOUT(y));
endmodule
V
write_settings "$dir" top "source = top.v"
run_syn --project "$dir" --dni
[ "$rc" -ne 0 ] || fail "a refused truth table: the model road exited 0"
expect_match "^Error (23379)"
expect_no_line "Internal Error"
echo "ok: refused truth table"

# The design-model fixture, its WYSIWYG register without a power-up value
# among its primitives.
dir="$work/ddm"
write_settings "$dir" ddm_primitives "source = ddm_primitives.v"
cp "$root/tests/data/primitives_ddm/ddm_primitives.v" "$dir/"
both_roads "$dir" ddm_primitives
"$equiv_check" --gold "$root/tests/data/primitives_ddm/ddm_primitives_model.v" --gate "$dir/dni/ddm_primitives_atoms.v" \
    --top ddm_primitives --method sim || fail "ddm_primitives: the atoms differ"
echo "ok: design-model primitives"

# Children with parameters, the parameter panel on.
dir="$work/params"
mkdir -p "$dir"
cat > "$dir/top.v" <<'V'
module top(input [3:0] a, output [3:0] y, output [1:0] z);
  child #(.W(4)) c1(.a(a), .y(y));
  child #(.W(2)) c2(.a(a[1:0]), .y(z));
endmodule
module child #(parameter W = 1) (input [W-1:0] a, output [W-1:0] y);
  assign y = ~a;
endmodule
V
write_settings "$dir" top "source = top.v" "assign = REPORT_PARAMETER_SETTINGS :  : ON"
both_roads "$dir" top
equivalent "$dir/top.v" "$dir" top
echo "ok: parameterised children"

# I/O settings as parameters of I/O buffers (one in a module below the
# top): each setting the gate road keeps in the synthesized netlist's
# names, the model road keeps too, and both list those of the top's buffers
# in the top's source-assignment panel (the model road the one below in its
# module's panel).
dir="$work/io"
write_settings "$dir" io_settings "source = io_settings.v" 'assign = REPORT_SOURCE_ASSIGNMENTS :  : ON' \
    'assign = REPORT_SOURCE_ASSIGNMENTS_TO_ASCII_MERIDIAN :  : ON'
cp "$root/tests/data/elab/post/io_settings.v" "$dir/"
both_roads "$dir" io_settings
rpt="$(tr -s ' ' < "$dir/synthesis.rpt")"
for row in '; IO_STANDARD ; SSTL-15 ; - ; p_in ; - ;' '; LOCATION ; IOBANK_2 ; - ; p_in ; - ;' \
    '; IO_STANDARD ; LVDS ; - ; p_out ; - ;' '; CURRENT_STRENGTH ; 8mA ; - ; p_out ; - ;' \
    '; LOCATION ; IOBANK_3 ; - ; p_out ; - ;' '; IO_STANDARD ; HSTL-18 ; - ; p_leaf ; - ;'; do
    grep -qF -- "$row" <<<"$rpt" || fail "the model road's synthesis.rpt lacks: $row"
done
grep -qF 'Source Assignments for User Entity io_leaf Instance: u_leaf' <<<"$rpt" ||
    fail "the model road's synthesis.rpt has no source-assignment panel of io_leaf"
! grep -qF '; p_z ;' <<<"$rpt" || fail "a setting of value none was recorded"
settings="SSTL-15 IOBANK_2 LVDS 8mA IOBANK_3 HSTL-18"
kept() { for s in $settings; do grep -rqF --include=names.tvm -- "$s" "$dir/tv_db/tv" && echo "$s"; done; }
[ "$(kept)" = "$(tr ' ' '\n' <<<"$settings")" ] || fail "the model road's database lacks I/O settings: $(kept)"
(cd "$dir" && rm -rf tv_db && "$syn" --project . >/dev/null 2>&1) || fail "io_settings on the gate road"
[ "$(kept)" = "$(tr ' ' '\n' <<<"$settings")" ] || fail "the gate road's database lacks I/O settings: $(kept)"
echo "ok: I/O settings"

# A register of a kind that is no register cell, marked as a WYSIWYG
# register, maps as the register it is.
dir="$work/marked"
mkdir -p "$dir"
cat > "$dir/top.v" <<'V'
module top(input d, input clk, input ena, output q);
  REG_DCE #(.IS_WYSIWYG("on")) r(.D(d), .CLK(clk), .ENA(ena), .Q(q));
endmodule
V
cat > "$dir/gold.v" <<'V'
module top(input d, input clk, input ena, output reg q);
  always @(posedge clk) if (ena) q <= d;
endmodule
V
write_settings "$dir" top "source = top.v"
both_roads "$dir" top
equivalent "$dir/gold.v" "$dir" top
echo "ok: marked register"
