#!/usr/bin/env bash
# What a user reads first after a run of a small hierarchical design (a
# 16x8 FIFO under a top): the HTML report has a title and each heading
# once, the XML no empty folder inside its namesake, removed registers are
# named after the source, each instance has its resource usage, the message
# database says each message's severity, and the database's file names are
# written as they stand.
source "$(dirname "$0")/lib.sh"
need_tools yosys sqlite3

dir="$work/fifo"
mkdir -p "$dir"
cat > "$dir/fifo.v" <<'VERILOG'
module fifo #(parameter W = 8, D = 16, A = 4) (
    input clk, input rst, input wr, input rd, input [W-1:0] din,
    output [W-1:0] dout, output full, output empty);
    reg [W-1:0] mem [0:D-1];
    reg [A:0] wp, rp;
    assign full = (wp[A] != rp[A]) && (wp[A-1:0] == rp[A-1:0]);
    assign empty = wp == rp;
    assign dout = mem[rp[A-1:0]];
    always @(posedge clk) begin
        if (rst) begin wp <= 0; rp <= 0; end
        else begin
            if (wr && !full) begin mem[wp[A-1:0]] <= din; wp <= wp + 1; end
            if (rd && !empty) rp <= rp + 1;
        end
    end
endmodule
VERILOG
cat > "$dir/top.v" <<'VERILOG'
module top (input clk, input rst, input wr, input rd, input [7:0] din, output [7:0] dout, output full, output empty);
    fifo u_fifo (.clk(clk), .rst(rst), .wr(wr), .rd(rd), .din(din), .dout(dout), .full(full), .empty(empty));
endmodule
VERILOG
write_settings "$dir" top "source = fifo.v" "source = top.v"
run_syn --project "$dir" > /dev/null
expect_ok "the FIFO"

html="$(cat "$dir/synthesis.html")"
grep -q '<title>Synthesis</title>' <<<"$html" || fail "the HTML report has no title"
[ "$(grep -c 'Partition &quot;Top&quot;' <<<"$html")" = 1 ] || fail "the HTML report heads the partition more than once"
[ "$(grep -c '<folder name="Partition &quot;Top&quot;">' "$dir/synthesis.xml")" = 1 ] ||
    fail "the XML report has a partition folder inside its namesake"

out="$(cat "$dir/synthesis.rpt")"
expect_line "|u_fifo|mem_write_address[0]"
expect_no_line "|Reg"
# Every register and LUT of the design is in the FIFO: the top's row and
# the FIFO's count the same, and the FIFO's registers are its pointers.
top_row="$(grep '^; | ' <<<"$out" | grep -v u_fifo | head -1)"
fifo_row="$(grep '^; |u_fifo ' <<<"$out")"
[ -n "$top_row" ] && [ -n "$fifo_row" ] || fail "no per-instance rows for the top and u_fifo"
[ "$(tr -s ' ;' ' ' <<<"$top_row" | cut -d' ' -f3-)" = "$(tr -s ' ;' ' ' <<<"$fifo_row" | cut -d' ' -f3-)" ] ||
    fail "the top and u_fifo count differently: $top_row / $fifo_row"
expect_match '^; |u_fifo  *; [1-9][0-9]* *; 10  *;'

severities="$(sqlite3 "$dir/tv_db/"*.syn.crell 'SELECT DISTINCT severity FROM messages ORDER BY 1;')"
grep -qx Info <<<"$severities" || fail "no message has its severity stored: $severities"
find "$dir/tv_db" -name 'rtlv_names.tvm' | grep -q . || fail "database file names are escaped: $(find "$dir/tv_db" -name '*.tvm')"
echo "ok: the FIFO's reports read as the source does"
