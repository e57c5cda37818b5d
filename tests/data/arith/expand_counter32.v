// A loadable 32-bit up/down counter with terminal count.
module top (input clk, input rst, input load, input up, input [31:0] d, output reg [31:0] q, output tc);
  always @(posedge clk)
    if (rst) q <= 0;
    else if (load) q <= d;
    else if (up) q <= q + 1;
    else q <= q - 1;
  assign tc = up ? &q : ~|q;
endmodule
