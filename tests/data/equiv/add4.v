// A four-bit adder with carry in and out.
module add4 (input [3:0] a, input [3:0] b, input ci, output [3:0] s, output co);
    assign {co, s} = a + b + ci;
endmodule
