// A 32-bit ALU of the kind a small processor core carries.
module top (input [3:0] op, input [31:0] a, input [31:0] b, output reg [31:0] y, output zero);
  always @* begin
    case (op)
      4'd0: y = a + b;
      4'd1: y = a - b;
      4'd2: y = {31'b0, $signed(a) < $signed(b)};
      4'd3: y = {31'b0, a < b};
      4'd4: y = a ^ b;
      4'd5: y = a | b;
      4'd6: y = a & b;
      4'd7: y = a << b[4:0];
      4'd8: y = a >> b[4:0];
      4'd9: y = $signed(a) >>> b[4:0];
      default: y = {31'b0, a == b};
    endcase
  end
  assign zero = y == 0;
endmodule
