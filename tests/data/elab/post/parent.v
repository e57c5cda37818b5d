// A top with one child partition; the child has a parameter.
module parent(input [3:0] a, output [3:0] y);
  kid #(.W(4)) u_k (.a(a), .y(y));
endmodule

module kid #(parameter W = 8) (input [W-1:0] a, output [W-1:0] y);
  assign y = ~a;
endmodule
