// The integer square root of a 2W-bit number (64 bits by default), one
// restoring step per result bit.
module top #(parameter W = 32) (input [2*W-1:0] x, output [W-1:0] root);
  function [W-1:0] isqrt(input [2*W-1:0] v);
    reg [2*W+1:0] rem;
    reg [W-1:0] r;
    reg [W+1:0] trial;
    integer i;
    begin
      rem = 0;
      r = 0;
      for (i = W - 1; i >= 0; i = i - 1) begin
        rem = {rem[2*W-1:0], v[2*W-1:2*W-2]};
        v = v << 2;
        trial = {r, 2'b01};
        if (rem >= trial) begin
          rem = rem - trial;
          r = {r[W-2:0], 1'b1};
        end else
          r = {r[W-2:0], 1'b0};
      end
      isqrt = r;
    end
  endfunction
  assign root = isqrt(x);
endmodule
