// A top with logic of its own and a child partition u_s (module sub), so a
// snapshot holds two partitions that must come from the same save.
module top (input clk, input [5:0] a, input [5:0] b, output [5:0] y, output [5:0] q);
    wire [5:0] t;
    assign t = a & b;
    assign y = (a ^ b) + {b[2:0], a[5:3]};
    sub u_s (.clk(clk), .d(t), .q(q));
endmodule

module sub (input clk, input [5:0] d, output reg [5:0] q);
    always @(posedge clk) q <= ~d;
endmodule
