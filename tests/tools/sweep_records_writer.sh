#!/usr/bin/env bash
# The records writer: a design sweep with records on writes the same
# records database whether the sweep writes its batches itself or hands
# them to the writer thread, on two hierarchical designs and on corpus
# designs, with batches small enough that many hand-overs happen (the
# writer thread is busy while the sweep queues more). Every record's path
# names an object of the design before the sweep and the related-record
# check passes, with the root records and the paths found by the writer
# thread or, when each record is printed, by the sweep. Run by scripts/test
# --tsan under ThreadSanitizer as well.
#   sweep_records_writer.sh SWEEP_HARNESS
set -euo pipefail
harness="$1"
root="$(cd "$(dirname "$0")/../.." && pwd)"
for tool in yosys sqlite3; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 0; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/torvane_records_writer_XXXXXX")"
trap 'rm -rf "$work"' EXIT
cat > "$work/hier.v" <<'V'
module leaf(input [3:0] a, input [3:0] b, input en, output [3:0] y, output z);
  assign y = en ? a & b : a | b;
  assign z = ^a;
endmodule
module top(input [3:0] a, input [3:0] b, output [3:0] y0, output [3:0] y1, output z);
  wire unused;
  leaf u0(.a(a), .b(b), .en(1'b0), .y(y0), .z(z));
  leaf u1(.a(a), .b(4'b1111), .en(1'b1), .y(y1), .z(unused));
endmodule
V
# Occurrences below the top's instances (their paths are hierarchy paths,
# not plain names), each module used twice.
cat > "$work/deep.v" <<'V'
module cell(input clk, input [3:0] a, input en, output [3:0] y, output z);
  reg [3:0] r;
  always @(posedge clk) r <= a;
  assign y = en ? a : ~a;
  assign z = r[1];
endmodule
module mid(input clk, input [3:0] a, output [3:0] y, output z);
  wire [3:0] y0; wire z0, z1;
  cell c0(.clk(clk), .a(a), .en(1'b1), .y(y0), .z(z0));
  cell c1(.clk(clk), .a(y0), .en(1'b0), .y(y), .z(z1));
  assign z = z0;
endmodule
module top(input clk, input [3:0] a, input [3:0] b, output [3:0] y0, output [3:0] y1);
  wire z0, z1;
  mid m0(.clk(clk), .a(a), .y(y0), .z(z0));
  mid m1(.clk(clk), .a(b), .y(y1), .z(z1));
endmodule
V
check() {  # check NAME TOP MODE SOURCE
  local name="$1" top="$2" mode="$3" src="$4" how out
  # parallel: the writer thread finds the root records of each batch;
  # parallel-verbose: the sweep finds them as it prints each record (while
  # the writer thread prints its own lines).
  for how in serial parallel parallel-verbose; do
    mkdir -p "$work/$name-$how"
    out="$(env $([ "$how" = parallel-verbose ] && echo TORVANE_INI_nlutil_sweep_verbose=ON TORVANE_INI_debug_msg=ON) \
      "$harness" --mode "$mode" --top "$top" --record --run-dir "$work/$name-$how" --batch 7 \
      $([ "$how" != serial ] && echo --parallel) "$src" 2>&1)" || { echo "FAIL: $name $how: $out"; exit 1; }
    grep -q "paths checked, sane" <<<"$out" || { echo "FAIL: $name $how: $out"; exit 1; }
    sqlite3 "$work/$name-$how/sweep_records.sqlite" .dump > "$work/$name-$how.dump"
    cmp -s "$work/$name-serial.dump" "$work/$name-$how.dump" ||
      { echo "FAIL: $name: serial and $how databases differ"; diff "$work/$name-serial.dump" "$work/$name-$how.dump" | head; exit 1; }
  done
  local rows
  rows="$(sqlite3 "$work/$name-serial/sweep_records.sqlite" 'select count(*) from SWEEP_RECORD')"
  [ "$rows" -gt 0 ] || { echo "FAIL: $name: no records"; exit 1; }
  echo "$name mode $mode: $rows records, serial and parallel identical"
}
check hier top 4 "$work/hier.v"
check deep top 4 "$work/deep.v"
check router top 2 "$root/tests/data/corpus/epfl/router.v"
check ctrl top 4 "$root/tests/data/corpus/epfl/ctrl.v"
echo PASS
