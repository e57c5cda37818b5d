// A four-state machine clocked by clk with a synchronous reset and a
// register outside the machine on the same clock; q has a source setting.
module fsm(input clk, input rst, input go, input d, output reg done, output reg q);
  reg [1:0] state;
  always @(posedge clk)
    if (rst) state <= 2'd0;
    else case (state)
      2'd0: if (go) state <= 2'd1;
      2'd1: state <= 2'd2;
      2'd2: state <= go ? 2'd3 : 2'd0;
      default: state <= 2'd0;
    endcase
  always @(posedge clk) done <= state == 2'd3;
  (* preserve *) reg keep_me;
  always @(posedge clk) begin keep_me <= d; q <= keep_me; end
endmodule
