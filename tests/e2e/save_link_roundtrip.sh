#!/usr/bin/env bash
# Every snapshot a run saves links back in a new process and gives the same
# netlists. On small hierarchical designs (two and three partitions, a
# partition below a partition, a parameterised child used twice) and on each
# corpus design:
#   1. one process saves the "partitioned" snapshot, synthesizes every
#      partition (its atom netlists written as Verilog) and saves the
#      "synthesized" snapshot;
#   2. a new process links "partitioned" and synthesizes every partition
#      again: the same partitions, byte-identical atom netlists;
#   3. a new process links "synthesized": the same partitions, and each
#      partition's saved atom netlist reads back as the one synthesis wrote;
#   4. a run stopped after technology mapping saves "wysiwyg", which a new
#      process links with the same partitions;
# and on the small designs the default flow's snapshot links with its
# child partitions.
# With design names as arguments (fixture or corpus names) only those run;
# ctest runs one test per corpus design and one for the fixtures.
source "$(dirname "$0")/lib.sh"
need_tools yosys berkeley-abc

# The fixtures: each writes its project into DIR (sources and settings).
fixture_two() {
    cat > "$1/top.v" <<'V'
module sub(input clk, input d, output reg q);
  always @(posedge clk) q <= ~d;
endmodule
module Top(input clk, input a, output y);
  sub u_s(.clk(clk), .d(a), .q(y));
endmodule
V
    write_settings "$1" Top "source = top.v" "partition = sub_p : |u_s"
}

fixture_three() {
    cat > "$1/top.v" <<'V'
module adder(input clk, input [3:0] a, input [3:0] b, output reg [4:0] s);
  always @(posedge clk) s <= a + b;
endmodule
module parity(input [7:0] d, output p);
  assign p = ^d;
endmodule
module Top(input clk, input [3:0] a, input [3:0] b, output [4:0] s, output p, output z);
  adder u_add(.clk(clk), .a(a), .b(b), .s(s));
  parity u_par(.d({a, b}), .p(p));
  assign z = &a | (b == 4'h5);
endmodule
V
    write_settings "$1" Top "source = top.v" "partition = add_p : |u_add" "partition = par_p : |u_par"
}

fixture_nested() {
    cat > "$1/top.v" <<'V'
module leaf(input clk, input [1:0] d, output reg q);
  always @(posedge clk) q <= d[0] ^ d[1];
endmodule
module mid(input clk, input [3:0] d, output q, output r);
  leaf u_leaf(.clk(clk), .d(d[1:0]), .q(q));
  assign r = |d[3:2];
endmodule
module Top(input clk, input [3:0] d, output q, output r, output t);
  mid u_mid(.clk(clk), .d(d), .q(q), .r(r));
  assign t = d[0] & d[3];
endmodule
V
    write_settings "$1" Top "source = top.v" "partition = mid_p : |u_mid" "partition = leaf_p : |u_mid|u_leaf"
}

fixture_param() {
    cat > "$1/top.v" <<'V'
module scale #(parameter W = 2) (input clk, input [W-1:0] d, output reg [W-1:0] q);
  always @(posedge clk) q <= d + 1'b1;
endmodule
module Top(input clk, input [1:0] a, input [3:0] b, output [1:0] x, output [3:0] y, output [3:0] w);
  scale #(.W(2)) u0(.clk(clk), .d(a), .q(x));
  scale #(.W(4)) u1(.clk(clk), .d(b), .q(y));
  scale #(.W(4)) u2(.clk(clk), .d(~b), .q(w));
endmodule
V
    write_settings "$1" Top "source = top.v" "partition = s0_p : |u0" "partition = s1_p : |u1"
}

fixtures=(two three nested param)

# The partition names the design has, sorted, printed as one line.
list_partitions='puts "partitions: [lsort [lmap p [get_rtl_partitions] {get_rtl_partition_name -name $p}]]"'

# run_step DIR LOG WHAT [NAME=VALUE...]: runs DIR/flow.tcl; it must end
# well, print "done" and post no error.
run_step() {
    local dir="$1" log="$2" what="$3"
    shift 3
    run_flow "$dir" "$@" > "$dir/$log"
    [ "$rc" -eq 0 ] || { echo "$what failed ($rc, see below)"; cat "$dir/$log"; return 1; }
    grep -qx done <<<"$out" || { echo "$what did not finish"; cat "$dir/$log"; return 1; }
    ! grep -q '^Error' <<<"$out" || { echo "$what posted errors:"; grep '^Error' <<<"$out"; return 1; }
}

partitions_of() { grep '^partitions: ' <<<"$out"; }
# The same line for what the settings in DIR ask for: Top and each partition.
partitions_of_design() {
    echo "partitions: $({ echo Top; sed -n 's/^partition = \([^ ]*\) : .*/\1/p' "$1/torvane.settings"; } |
        LC_ALL=C sort | paste -sd ' ')"
}

# links_back NAME DIR SNAPSHOT SAVED: a new process links the snapshot of
# the project in DIR and lists the partitions SAVED (a partitions_of line).
links_back() {
    local name="$1" dir="$2" snapshot="$3" saved="$4"
    write_flow "$dir" <<T
link_rtl_design -snapshot $snapshot
$list_partitions
puts done
T
    run_step "$dir" "link_$snapshot.log" "$name: linking the $snapshot snapshot" || return 1
    [ "$(partitions_of)" = "$saved" ] || { echo "$name: linked $(partitions_of), saved $saved"; return 1; }
}

# roundtrip NAME DIR: the four steps above on the project in DIR.
roundtrip() {
    local name="$1" dir="$2" saved
    write_flow "$dir" <<T
analyze_files
elaborate
uniquify
save_rtl_design -snapshot partitioned
foreach p [get_rtl_partitions] { synthesize -partition [get_rtl_partition_name -name \$p] }
save_rtl_design -snapshot synthesized
$list_partitions
puts done
T
    run_step "$dir" run1.log "$name: the first run" TORVANE_INI_engines_atom_verilog_directory="$dir/atoms1" || return 1
    saved="$(partitions_of)"
    ls "$dir/atoms1"/*.v > /dev/null 2>&1 || { echo "$name: no atom netlist was written"; return 1; }

    write_flow "$dir" <<T
link_rtl_design -snapshot partitioned
$list_partitions
foreach p [get_rtl_partitions] { synthesize -partition [get_rtl_partition_name -name \$p] }
puts done
T
    run_step "$dir" run2.log "$name: linking the partitioned snapshot and synthesizing" \
        TORVANE_INI_engines_atom_verilog_directory="$dir/atoms2" || return 1
    [ "$(partitions_of)" = "$saved" ] || { echo "$name: linked $(partitions_of), saved $saved"; return 1; }
    diff -r "$dir/atoms1" "$dir/atoms2" > "$dir/atoms.diff" ||
        { echo "$name: synthesis after the link wrote other atom netlists:"; head -40 "$dir/atoms.diff"; return 1; }

    links_back "$name" "$dir" synthesized "$saved" || return 1
    # Each partition's saved atom netlist is one that synthesis wrote (a
    # file's first module line names the module to write it as).
    local stored partition atoms matched
    for stored in "$dir"/tv_db/tv/work/*/1/synthesized; do
        partition="$(basename "$(dirname "$(dirname "$stored")")")"
        partition="$(printf '%b' "${partition//%/\\x}")"
        matched=""
        for atoms in "$dir"/atoms1/*_atoms.v; do
            "$(dirname "$syn")/snapshot_atoms" "$dir/tv_db" "$partition" "$(sed -n 's/^module \([^ (]*\).*/\1/p;T;q' "$atoms")" \
                "$dir/reloaded.v" || { echo "$name: the synthesized snapshot of $partition cannot be read"; return 1; }
            ! cmp -s "$atoms" "$dir/reloaded.v" || matched="$atoms"
        done
        [ -n "$matched" ] || { echo "$name: the synthesized snapshot of $partition reads back as no netlist synthesis wrote"; return 1; }
    done

    local wys="$dir.wysiwyg"
    mkdir -p "$wys" && cp "$dir"/*.v "$dir/torvane.settings" "$wys/"
    write_flow "$wys" <<T
analyze_files
elaborate
uniquify
foreach p [get_rtl_partitions] { synthesize -partition [get_rtl_partition_name -name \$p] -techmap }
save_rtl_design -snapshot wysiwyg
$list_partitions
puts done
T
    run_step "$wys" run1.log "$name: saving the wysiwyg snapshot" || return 1
    saved="$(partitions_of)"
    links_back "$name" "$wys" wysiwyg "$saved" || return 1
    echo "$name: every snapshot links back ($saved)"
}

# default_flow_links NAME DIR: the default flow's own synthesized snapshot
# (torvane_syn --project) links in a new process with the same partitions.
default_flow_links() {
    local name="$1" dir="$2.default" saved
    mkdir -p "$dir" && cp "$2"/*.v "$2/torvane.settings" "$dir/"
    out="$(cd "$dir" && "$syn" --project . 2>&1)"
    rc=$?
    [ "$rc" -eq 0 ] || { echo "$name: the default flow failed ($rc)"; printf '%s\n' "$out"; return 1; }
    links_back "$name" "$dir" synthesized "$(partitions_of_design "$dir")" || return 1
    echo "$name: the default flow's snapshot links back ($(partitions_of))"
}

one_design() {
    local name="$1" dir="$work/$1"
    mkdir -p "$dir"
    if declare -F "fixture_$name" > /dev/null; then
        "fixture_$name" "$dir"
        default_flow_links "$name" "$dir" || return 1
    else
        need_corpus
        corpus_design "$name" || return 1
        cp "$file" "$dir/"
        write_settings "$dir" "$top" "source = $(basename "$file")"
    fi
    roundtrip "$name" "$dir"
}

if [ $# -eq 0 ]; then
    set -- "${fixtures[@]}"
    set -- "$@" picorv32 $(cd "$corpus/epfl" && ls *.v | sed 's/\.v$//')
fi
status=0
for name in "$@"; do
    [ "$name" != fixtures ] || { for f in "${fixtures[@]}"; do one_design "$f" || status=1; done; continue; }
    one_design "$name" || status=1
done
exit $status
