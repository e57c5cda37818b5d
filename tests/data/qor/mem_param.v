module top #(parameter N = 12) (input clk, input we, input [clog2(N)-1:0] wa, input [clog2(N)-1:0] ra, input [5:0] d, output reg [5:0] q);
  function integer clog2(input integer v); integer r; begin r = 0; v = v - 1; while (v > 0) begin r = r + 1; v = v >> 1; end clog2 = r; end endfunction
  reg [5:0] m [0:N-1];
  always @(posedge clk) begin if (we) m[wa] <= d; q <= m[ra]; end
endmodule
