// A child partition with a register whose value goes nowhere: synthesis
// removes it unless the project preserves it.
module keeper(input clk, input d, output q);
  holder u_h(.clk(clk), .d(d), .q(q));
endmodule

module holder(input clk, input d, output q);
  reg r, spare;
  always @(posedge clk) begin
    r <= d;
    spare <= ~d;
  end
  assign q = r;
endmodule
