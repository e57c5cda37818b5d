// A 32-bit adder with carry in and carry out.
module top (input [31:0] a, input [31:0] b, input ci, output [31:0] s, output co);
  assign {co, s} = a + b + ci;
endmodule
