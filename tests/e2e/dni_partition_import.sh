#!/usr/bin/env bash
# The design-model road takes partitions from partition database files and
# pre-compiled components from the IP cache: project B names A's packed
# design for one instance (B holds only its ports), and the model B
# elaborates, and the atoms synthesized from it, are equivalent to B's whole
# source; a component instantiated twice becomes two partitions; bad files
# and interfaces fail the elaboration with their errors.
source "$(dirname "$0")/lib.sh"
need_tools yosys
need_equiv_check
archive="$(dirname "$syn")/lomb_archive"
[ -x "$archive" ] || fail "no lomb_archive beside $syn"
cd "$work"

# Project A's block: what B instantiates.
mkdir -p "$work/A"
cat > "$work/A/acc.v" <<'V'
module acc(input [3:0] a, input [3:0] b, input c, output [4:0] s, output p);
  assign s = a + b + c;
  assign p = ^(a & b);
endmodule
V
"$archive" "$work/A/acc.lomb" acc "$work/A/acc.v" || fail "cannot pack A"

# B's sources: its top, and the block's interface only.
write_b() {
    local dir="$1"
    mkdir -p "$dir"
    cat > "$dir/top.v" <<'V'
module top(input [3:0] x, input [3:0] y, input ci, output [4:0] sum, output par, output [4:0] sum2, output par2);
  acc u_a(.a(x), .b(y), .c(ci), .s(sum), .p(par));
  acc u_b(.a(y), .b(x ^ y), .c(~ci), .s(sum2), .p(par2));
endmodule
V
    cat > "$dir/acc_ports.v" <<'V'
module acc(input [3:0] a, input [3:0] b, input c, output [4:0] s, output p);
endmodule
V
    cat "$dir/top.v" "$work/A/acc.v" > "$dir/gold.v"
}

# Both instances from A's database file, one partition each.
dir="$work/B"
write_b "$dir"
write_settings "$dir" top "source = top.v" "source = acc_ports.v" \
    "assign = PARTITION : |u_a : pa" "assign = PARTITION : |u_b : pb" \
    "assign = PARTITION_DATABASE_FILE : |u_a : $work/A/acc.lomb" \
    "assign = PARTITION_DATABASE_FILE : |u_b : $work/A/acc.lomb"
run_syn --project "$dir" --dni --ddm-verilog "$dir/model.v"
expect_line "torvane_syn: elaborate_ddm done"
expect_line "Using $work/A/acc.lomb to replace the partition pa."
expect_line "Using $work/A/acc.lomb to replace the partition pb."
expect_no_line "Internal Error"
[ -s "$dir/model.v" ] || fail "no model written"
"$equiv_check" --gold "$dir/gold.v" --gate "$dir/model.v" --top top || fail "imported model differs from B's source"
# ... and the imported partitions are swept, converted and synthesized with
# the rest of the design into atoms that behave as B's whole source.
expect_ok "database-file partitions to atoms"
expect_line "torvane_syn: synthesize done"
[ -s "$dir/top_netlist.v" ] || fail "no atom netlist written"
"$equiv_check" --gold "$dir/gold.v" --gate "$dir/top_netlist.v" --top top || fail "imported atoms differ from B's source"
echo "ok: database-file partitions"

# The block as a pre-compiled component of the IP cache: one partition per
# instance, named from the entity, the library and the instance's path.
dir="$work/C"
write_b "$dir"
mkdir -p "$dir/ipcache"
printf 'acc\t\tstatus\tok\nacc\t\tlomb_file\t%s\n' "$work/A/acc.lomb" > "$dir/ipcache/ip_records.txt"
write_settings "$dir" top "source = top.v" "source = acc_ports.v" \
    "assign = PRE_COMPILED_MODULES :  : ON" "assign = IP_RECORD_DB_DIRECTORY :  : $dir/ipcache" \
    "assign = PRE_COMPILED_MODULE :  : acc"
out="$(cd "$dir" && TORVANE_INI_vesk_pre_comp_module=1 "$syn" --project "$dir" --dni --ddm-verilog "$dir/model.v" 2>&1)"
rc=$?
printf '%s\n' "$out"
expect_line "torvane_syn: elaborate_ddm done"
expect_line "Import entity \"acc\" in library \"\" from precompiled component database \"$work/A/acc.lomb\"."
expect_no_line "Internal Error"
grep -qP '^acc\t\tuse_count\t2$' "$dir/ipcache/ip_records.txt" || fail "use_count is not 2"
[ "$(grep -c '^module .*acc_' "$dir/model.v")" -eq 2 ] || fail "not one imported module per instance"
"$equiv_check" --gold "$dir/gold.v" --gate "$dir/model.v" --top top || fail "component model differs from C's source"
expect_ok "pre-compiled component to atoms"
[ -s "$dir/top_netlist.v" ] || fail "no atom netlist written"
"$equiv_check" --gold "$dir/gold.v" --gate "$dir/top_netlist.v" --top top || fail "component atoms differ from C's source"
echo "ok: pre-compiled component"

# A keep assignment whose path goes into an imported partition reaches the
# partition's own database: the packed design keeps its signal names, so a
# register that never changes survives the sweep when the project preserves
# it by its path through the partition's instance, and is swept without.
mkdir -p "$work/K"
cat > "$work/K/hold.v" <<'V'
module hold(input clk, input c, output y);
  reg r = 1'b1;
  always @(posedge clk) r <= r;
  assign y = c ^ r;
endmodule
V
"$archive" "$work/K/hold.lomb" hold "$work/K/hold.v" || fail "cannot pack the held register"
for kept in no yes; do
    dir="$work/K/$kept"
    mkdir -p "$dir"
    printf 'module top(input clk, input c, output y);\n  hold u_h(.clk(clk), .c(c), .y(y));\nendmodule\n' > "$dir/top.v"
    echo 'module hold(input clk, input c, output y); endmodule' > "$dir/hold_ports.v"
    cat "$dir/top.v" "$work/K/hold.v" > "$dir/gold.v"
    lines=("source = top.v" "source = hold_ports.v" "assign = PARTITION : |u_h : ph"
        "assign = PARTITION_DATABASE_FILE : |u_h : $work/K/hold.lomb")
    [ "$kept" = no ] || lines+=("assign = PRESERVE_REGISTER : |top|u_h|r : ON")
    write_settings "$dir" top "${lines[@]}"
    run_syn --project "$dir" --dni --dni-sweep-mode 2 --ddm-verilog "$dir/swept.v"
    expect_ok "preserved register in an imported partition, assignment: $kept"
    if [ "$kept" = yes ]; then
        expect_line "torvane_syn: sweep mode 2 (heavy): 0 of 2 primitive instances removed"
        grep -q "always @(posedge" "$dir/swept.v" || fail "the preserved register was swept"
    else
        expect_line "torvane_syn: sweep mode 2 (heavy): 2 of 2 primitive instances removed"
    fi
    "$equiv_check" --gold "$dir/gold.v" --gate "$dir/swept.v" --top top || fail "swept model differs ($kept)"
    "$equiv_check" --gold "$dir/gold.v" --gate "$dir/top_netlist.v" --top top || fail "atoms differ ($kept)"
done
echo "ok: keep assignment inside an imported partition"

# Bad files and interfaces fail the step with their error: a file that is
# not a ".lomb", a damaged file and ports that differ fail elaborate_ddm; a
# database file on a path without a partition is refused by analysis.
bad_case() {
    local name="$1" lomb="$2" step="$3" text="$4" target="$5" ports="${6:-}"
    local d="$work/bad_$name"
    write_b "$d"
    [ -z "$ports" ] || printf '%s\n' "$ports" > "$d/acc_ports.v"
    write_settings "$d" top "source = top.v" "source = acc_ports.v" "assign = PARTITION : |u_a : pa" \
        "assign = PARTITION_DATABASE_FILE : |$target : $lomb"
    run_syn --project "$d" --dni
    [ "$rc" -eq 1 ] || fail "$name: exit status $rc, not 1"
    expect_line "torvane_syn: failed at $step"
    expect_line "$text"
    expect_no_line "Internal Error"
    echo "ok: $name"
}
cp "$work/A/acc.lomb" "$work/A/acc.lomb.zip"
head -c 200 "$work/A/acc.lomb" > "$work/A/cut.lomb"
bad_case zip "$work/A/acc.lomb.zip" elaborate_ddm "Invalid lomb_file_partition specified" u_a
bad_case damaged "$work/A/cut.lomb" elaborate_ddm \
    "Cannot import partition database file $work/A/cut.lomb: Cannot open the partition database unpacked under _lomb_root: it is truncated" u_a
bad_case no_partition "$work/A/acc.lomb" analyze_files \
    'is assigned to an invalid non-partition target "|u_b"' u_b
bad_case interface "$work/A/acc.lomb" elaborate_ddm 'Port "q" of partition pa is missing from the imported design acc' \
    u_a "module acc(input [3:0] a, input [3:0] b, input c, output [4:0] s, output p, output q);
endmodule"
