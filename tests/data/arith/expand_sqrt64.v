// The integer square root of a 64-bit number, one restoring step per
// result bit.
module top (input [63:0] x, output [31:0] root);
  function [31:0] isqrt(input [63:0] v);
    reg [65:0] rem;
    reg [31:0] r;
    reg [33:0] trial;
    integer i;
    begin
      rem = 0;
      r = 0;
      for (i = 31; i >= 0; i = i - 1) begin
        rem = {rem[63:0], v[63:62]};
        v = v << 2;
        trial = {r, 2'b01};
        if (rem >= trial) begin
          rem = rem - trial;
          r = {r[30:0], 1'b1};
        end else
          r = {r[30:0], 1'b0};
      end
      isqrt = r;
    end
  endfunction
  assign root = isqrt(x);
endmodule
