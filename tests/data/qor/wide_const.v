module top(input [39:0] a, input s, input [1:0] op, output reg [39:0] y, output e);
  always @*
    case (op)
      2'b00: y = a ^ 40'hF0F0F0F0F1;
      2'b01: y = s ? a : ~a;
      default: y = 40'h0000000001;
    endcase
  assign e = a == 40'h123456789A;
endmodule
