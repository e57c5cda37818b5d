// Three partitions: the top, u_clk (assigned EMPTY by the tests) and
// u_use. u_clk gates the clock that clocks u_use's register; it also has
// data logic and a register of its own that the emptying removes.
module clkgen (
    input clk_in,
    input en,
    input [3:0] a,
    output clk_out,
    output [3:0] data_out,
    output reg [3:0] r
);
    assign clk_out = clk_in & en;
    assign data_out = a ^ 4'b1010;
    always @(posedge clk_out) r <= a;
endmodule

module user (
    input clk,
    input rst,
    input [3:0] d,
    output reg [3:0] q
);
    always @(posedge clk or posedge rst)
        if (rst) q <= 4'd0;
        else q <= q + d;
endmodule

module clock_split (
    input clk,
    input en,
    input rst,
    input [3:0] a,
    input [3:0] d,
    output [3:0] data_out,
    output [3:0] r,
    output [3:0] q
);
    wire gclk;
    clkgen u_clk (.clk_in(clk), .en(en), .a(a), .clk_out(gclk), .data_out(data_out), .r(r));
    user u_use (.clk(gclk), .rst(rst), .d(d), .q(q));
endmodule
