module top(input [3:0] op, input [7:0] a, input [7:0] b, output reg [7:0] y);
  always @* begin
    case (op)
      4'd0: y = a & b;
      4'd1: y = a | b;
      4'd2: y = a ^ b;
      4'd3: y = ~a;
      4'd4: y = {a[6:0], 1'b0};
      4'd5: y = {1'b0, a[7:1]};
      4'd6: y = a + b;
      4'd9: y = b;
      default: y = 8'h00;
    endcase
  end
endmodule
