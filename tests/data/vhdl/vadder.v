// A Verilog module that the VHDL top uses as a component.
module vadder #(parameter W = 2) (input [W-1:0] a, input [W-1:0] b, output [W-1:0] s);
  assign s = a + b;
endmodule
