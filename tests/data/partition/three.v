// Three partitions: the top, a user child partition u_mid and, inside it,
// the nested child partition u_leaf; the helper module "Helper" is
// analyzed but not instantiated.
module top (input clk, input [3:0] x, output [3:0] z);
    mid u_mid (.clk(clk), .a(x), .y(z));
endmodule

module mid (input clk, input [3:0] a, output [3:0] y);
    wire [3:0] t;
    leaf u_leaf (.clk(clk), .d(a + 4'd1), .q(t));
    assign y = ~t;
endmodule

module leaf (input clk, input [3:0] d, output reg [3:0] q);
    always @(posedge clk) q <= d ^ 4'h5;
endmodule

module Helper (input a, output b);
    assign b = a;
endmodule
