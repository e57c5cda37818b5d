// Names declared in every scope the language has: ports, nets, variables,
// parameters, genvars, functions and their arguments, generate blocks.
module clean #(parameter N = 3) (input clk, input [N-1:0] a, output reg [N-1:0] q, output y);
  localparam M = N - 1;
  wire [N-1:0] inv = ~a;
  integer i;
  function automatic parity(input [N-1:0] v);
    parity = ^v;
  endfunction
  always @(posedge clk)
    for (i = 0; i < N; i = i + 1) q[i] <= inv[i];
  genvar g;
  generate for (g = 0; g < N; g = g + 1) begin : bits
    wire b = a[g];
  end endgenerate
  assign y = parity(a) ^ bits[M].b;
endmodule
