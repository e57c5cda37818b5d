// A register primitive whose synchronous clear has no place on a plain
// flip-flop: the mapper reports the port and elaboration fails.
module primitives_bad_port(input a, b, clk, output y, q);
  AND2 g(.IN1(a), .IN2(b), .OUT(y));
  REG_DCES r(.D(a), .CLK(clk), .SCLR(b), .Q(q));
endmodule
