#!/usr/bin/env bash
# Memories on the design-interface road (--dni): a memory written through
# one port at a clock stays one RAM cell per read port through the design
# model, the sweep and the conversion, and reaches the same RAM atoms as on
# the gate road, with the same LUT and register counts; the model written
# as Verilog and the atom netlist co-simulate equal to the source. So do a
# ROM, a memory written a byte at a time, one written through two ports
# where it is read, and one whose words start above address 0; a memory of
# two write ports read elsewhere becomes registers as on the gate road, as
# do one of nine and one whose words a loop clears at a reset, and with RAM
# inference switched off every memory does. A ROM a case statement
# gives, one whose words start above address 0 and a memory written at one
# clock and read at another stay whole too; a memory written without a
# clock becomes latches on both roads.
source "$(dirname "$0")/lib.sh"
need_tools yosys iverilog berkeley-abc
need_equiv_check

# counts OUT: "LUTS REGISTERS" from the closing line of a run's output.
counts() {
    sed -n 's/^torvane_syn: finished in .*; \([0-9]*\) LUTs ([0-9]* levels), \([0-9]*\) registers, [0-9]* I\/O atoms$/\1 \2/p' <<<"$1"
}

cat > "$work/rams.v" <<'V'
// Write at a clock, read at once and through a register, from two read
// ports, with initial contents.
module two_reads(input clk, input we, input [3:0] wa, input [7:0] wd, input [3:0] ra, input [3:0] rb,
                 output [7:0] qa, output reg [7:0] qb);
  reg [7:0] mem [0:15];
  integer i;
  initial for (i = 0; i < 16; i = i + 1) mem[i] = i * 37;
  always @(posedge clk) if (we) mem[wa] <= wd;
  assign qa = mem[ra];
  always @(posedge clk) qb <= mem[rb];
endmodule

// Written at the falling edge, fewer words than the address spans, no
// initial contents, read through a register with an enable.
module falling(input clk, input we, input en, input [4:0] wa, input [4:0] ra, input [3:0] wd, output reg [3:0] q);
  reg [3:0] mem [0:23];
  always @(negedge clk) if (we && wa < 24) mem[wa] <= wd;
  always @(posedge clk) if (en) q <= ra < 24 ? mem[ra] : 4'd0;
endmodule

// Two write ports, read elsewhere: registers on both roads.
module two_writes(input clk, input we, input we2, input [2:0] wa, input [2:0] wb, input [3:0] wd,
                  input [2:0] ra, output [3:0] q);
  reg [3:0] mem [0:7];
  always @(posedge clk) begin
    if (we) mem[wa] <= wd;
    if (we2) mem[wb] <= ~wd;
  end
  assign q = mem[ra];
endmodule

// No write port: a ROM node per read port.
module rom(input [3:0] a, input [3:0] b, output [7:0] qa, output [7:0] qb);
  reg [7:0] mem [0:15];
  integer i;
  initial for (i = 0; i < 16; i = i + 1) mem[i] = i * 29 + 3;
  assign qa = mem[a];
  assign qb = mem[b];
endmodule

// A write port per byte, joined into one.
module bytes(input clk, input [1:0] we, input [3:0] wa, input [15:0] wd, input [3:0] ra, output [15:0] q);
  reg [15:0] mem [0:15];
  always @(posedge clk) begin
    if (we[0]) mem[wa][7:0] <= wd[7:0];
    if (we[1]) mem[wa][15:8] <= wd[15:8];
  end
  assign q = mem[ra];
endmodule

// Two write ports, each read where it writes; the second wins on one word.
module dual(input clk, input wea, input web, input [3:0] aa, input [3:0] ab, input [7:0] da, input [7:0] db,
            output [7:0] qa, output [7:0] qb);
  reg [7:0] mem [0:15];
  always @(posedge clk) begin
    if (wea) mem[aa] <= da;
    if (web) mem[ab] <= db;
  end
  assign qa = mem[aa];
  assign qb = mem[ab];
endmodule

// Words from address 4 to 11.
module offset(input clk, input we, input [3:0] wa, input [7:0] wd, input [3:0] ra, output [7:0] q);
  reg [7:0] mem [4:11];
  always @(posedge clk) if (we && wa >= 4 && wa <= 11) mem[wa] <= wd;
  assign q = (ra >= 4 && ra <= 11) ? mem[ra] : 8'd0;
endmodule

// No write port, the words a case statement gives: a ROM node.
module case_rom(input [3:0] a, output reg [7:0] q);
  always @* case (a)
    0: q = 8'h12; 1: q = 8'h34; 2: q = 8'h56; 3: q = 8'h78; 4: q = 8'h9a; 5: q = 8'hbc; 6: q = 8'hde; 7: q = 8'hf0;
    8: q = 8'h0f; 9: q = 8'h1e; 10: q = 8'h2d; 11: q = 8'h3c; 12: q = 8'h4b; 13: q = 8'h5a; 14: q = 8'h69;
    default: q = 8'h78;
  endcase
endmodule

// A ROM whose words start above address 0.
module offset_rom(input [3:0] a, output [7:0] q);
  reg [7:0] mem [2:13];
  integer i;
  initial for (i = 2; i < 14; i = i + 1) mem[i] = i * 11 + 1;
  assign q = (a >= 2 && a <= 13) ? mem[a] : 8'd0;
endmodule

// Written at one clock, read through a register at another.
module two_clocks(input wclk, input rclk, input we, input [3:0] wa, input [7:0] wd, input [3:0] ra,
                  output reg [7:0] q);
  reg [7:0] mem [0:15];
  always @(posedge wclk) if (we) mem[wa] <= wd;
  always @(posedge rclk) q <= mem[ra];
endmodule

// Written at nine ports at one clock, read elsewhere: registers on both
// roads.
module nine_writes(input clk, input [8:0] we, input [35:0] wa, input [35:0] wd, input [3:0] ra, output [3:0] q);
  reg [3:0] mem [0:15];
  integer p;
  always @(posedge clk)
    for (p = 0; p < 9; p = p + 1)
      if (we[p]) mem[wa[4*p +: 4]] <= wd[4*p +: 4];
  assign q = mem[ra];
endmodule

// Every word cleared at a reset by a loop (a write port per word, at the
// loop's integer address), one written otherwise: registers on both roads.
module cleared(input clk, input rst, input we, input [2:0] wa, input [7:0] wd, input [2:0] ra, input [2:0] rb,
               output [7:0] qa, output [7:0] qb);
  reg [7:0] mem [0:7];
  integer i;
  always @(posedge clk)
    if (rst) begin
      for (i = 0; i < 8; i = i + 1) mem[i] <= 8'd0;
    end else if (we) mem[wa] <= wd;
  assign qa = mem[ra];
  assign qb = mem[rb];
endmodule

// Written without a clock, a word at a time: a latch per word bit on both
// roads.
module latched(input we, input [1:0] a, input [3:0] d, output [3:0] q);
  reg [3:0] m [0:3];
  always @* if (we) m[a] = d;
  assign q = m[a];
endmodule

// Written without a clock, every word each time: logic on both roads.
module unclocked(input [3:0] a, input [3:0] b, input [3:0] c, input [1:0] ra, output [3:0] q);
  reg [3:0] mem [0:3];
  always @* begin
    mem[0] = a;
    mem[1] = b;
    mem[2] = a ^ c;
    mem[3] = b & c;
  end
  assign q = mem[ra];
endmodule
V

# A latch array takes a word's address while the word is written: the
# netlists decode it bit by bit, so an address that moves during a write
# opens other words for an instant in a simulation without delays (as it
# may in the device), where the source's "m[a] = d" takes the address at
# once. The latched memory is checked on a bench that moves the address
# only while nothing is written (data and write enable at any time, each
# input in a step of its own), by what the source and a netlist print.
cat > "$work/latched_bench.v" <<'V'
module bench;
  reg we = 0;
  reg [1:0] a = 0;
  reg [3:0] d = 0;
  wire [3:0] q;
  integer seed, step;
  latched u(.we(we), .a(a), .d(d), .q(q));
  initial begin
    seed = 5;
    for (step = 0; step < 20000; step = step + 1) begin
      #1 if (!we) a = $random(seed);
      #1 d = $random(seed);
      #1 we = $random(seed);
      #1 $display("%b %b %b %b", we, a, d, q);
    end
    $finish;
  end
endmodule
V

# trace TOP FILE OUT: what TOP's bench prints with TOP taken from FILE.
trace() {
    local sim="$work/$1.sim.$RANDOM"
    iverilog -g2005 -o "$sim" "$work/$1_bench.v" "$2" >"$3" 2>&1 || { cat "$3"; fail "$1: $2 does not compile"; }
    vvp -n "$sim" >"$3" 2>&1 || { cat "$3"; fail "$1: the bench of $2 failed"; }
}

# equivalent TOP FILE: TOP in FILE behaves as in the sources; on its bench
# when TOP has one, else by the equivalence checker.
equivalent() {
    [ -f "$work/$1_bench.v" ] || { "$equiv_check" --gold "$work/rams.v" --gate "$2" --top "$1" --method sim; return; }
    [ -f "$work/$1.source.trace" ] || trace "$1" "$work/rams.v" "$work/$1.source.trace"
    # The bench reads back held words, not only the one being written.
    [ "$(grep -c '^0 .. .... [01]\{4\}$' "$work/$1.source.trace")" -gt 5000 ] ||
        fail "$1: the bench reads too few known words"
    trace "$1" "$2" "$work/$1.trace"
    cmp -s "$work/$1.source.trace" "$work/$1.trace" || { diff "$work/$1.source.trace" "$work/$1.trace" | head; return 1; }
    echo "equal to the source on its bench"
}

# one TOP RAMS ARRAYS [ENV...]: the gate road and the design-model road on
# TOP; RAMS is the number of RAM atoms the design-model road makes, "gate"
# for as many as the gate road's, which are at least one, and "same" for as
# many, possibly none (the counts then equal too); ARRAYS is the number of
# memory arrays in the design model written as Verilog (its RAM cells).
one() {
    local top="$1" rams="$2" arrays="$3" gate="$work/$1/gate" dni="$work/$1/dni$#"
    shift 3
    write_settings "$gate" "$top"
    write_settings "$dni" "$top"
    out="$(cd "$gate" && "$syn" --project . "$work/rams.v" 2>&1)" ||
        { printf '%s\n' "$out"; fail "$top: the gate road failed"; }
    local gate_counts gate_rams
    gate_counts="$(counts "$out")"
    gate_rams="$(grep -c '^  tv_ram_' "$gate/${top}_netlist.v")"
    out="$(cd "$dni" && env TORVANE_INI_engines_atom_verilog_directory="$dni/atoms" "$@" \
        "$syn" --project . --dni --ddm-verilog "$dni/model.v" "$work/rams.v" 2>&1)" ||
        { printf '%s\n' "$out"; fail "$top: torvane_syn --dni failed"; }
    ! grep -q '^Error' <<<"$out" || { printf '%s\n' "$out"; fail "$top: errors were posted"; }
    local dni_rams
    dni_rams="$(grep -c '^  tv_ram_' "$dni/atoms/${top}_atoms.v")"
    if [ "$rams" = gate ] || [ "$rams" = same ]; then
        [ "$rams" = same ] || [ "$gate_rams" -gt 0 ] || fail "$top: no RAM atoms on the gate road"
        [ "$dni_rams" -eq "$gate_rams" ] || fail "$top: $dni_rams RAM atoms, $gate_rams on the gate road"
        [ "$(counts "$out")" = "$gate_counts" ] ||
            fail "$top: LUTs and registers $(counts "$out"), $gate_counts on the gate road"
    else
        [ "$dni_rams" -eq "$rams" ] || fail "$top: $dni_rams RAM atoms, not $rams"
    fi
    local dni_arrays
    dni_arrays="$(grep -c '^  reg \[[0-9]*:0\] _m[0-9]* \[' "$dni/model.v")"
    [ "$dni_arrays" -eq "$arrays" ] || fail "$top: $dni_arrays memory arrays in the design model, not $arrays"
    equivalent "$top" "$dni/model.v" || fail "$top: the design model differs from its source"
    equivalent "$top" "$dni/atoms/${top}_atoms.v" || fail "$top: the atom netlist differs from its source"
    echo "ok: $top ($dni_rams RAM atoms) $*"
}

one two_reads gate 1
one falling gate 1
one two_writes same 0
one rom gate 1
one bytes gate 1
one dual same 1
one offset same 1
one case_rom gate 1
one offset_rom gate 1
one two_clocks gate 1
one nine_writes same 0
one cleared same 0
one latched same 0
one unclocked same 0
one two_reads 0 0 TORVANE_INI_dinfer_dni_ram_inference=off TORVANE_INI_dinfer_dni_ram_write_enable_opt=off
