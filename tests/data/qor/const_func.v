module top #(parameter DEPTH = 24) (input clk, input rst, input inc, input [7:0] data,
           output reg [clog2(DEPTH)-1:0] cnt, output par, output [7:0] mask);
  function integer clog2(input integer v);
    integer r; begin r = 0; v = v - 1; while (v > 0) begin r = r + 1; v = v >> 1; end clog2 = r; end
  endfunction
  function [7:0] parity_table(input integer n);
    integer k; begin parity_table = 0; for (k = 0; k < 8; k = k + 1) parity_table[k] = ^(n + k); end
  endfunction
  function [7:0] ones(input integer n);
    integer k; begin ones = 0; for (k = 0; k < n; k = k + 1) ones[k] = 1'b1; end
  endfunction
  localparam [7:0] TAB = parity_table(5);
  always @(posedge clk)
    if (rst) cnt <= 0;
    else if (inc) cnt <= (cnt == DEPTH - 1) ? 0 : cnt + 1;
  assign par = ^(data & TAB);
  assign mask = data & ones(clog2(DEPTH) + 1);
endmodule
