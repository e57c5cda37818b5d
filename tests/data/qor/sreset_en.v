module top(input clk, input rst, input en, input [7:0] a, input [7:0] b, output reg [7:0] q, output reg [7:0] r);
  always @(posedge clk)
    if (en) begin
      if (rst) q <= 0; else q <= a ^ b;
    end
  always @(posedge clk)
    if (rst) r <= 8'h5a; else if (en) r <= r + a;
endmodule
