// A top with a user child partition (u_user) and a temporary child
// (u_temp) whose pins meet the parent in every way uniquify rewires:
// driven through an inversion, tied to constants, left open, unused.
module three (input clk, input [3:0] a, input b, output [3:0] y, output z, output w, output [3:0] q);
    wire [3:0] t;
    user_part u_user (.clk(clk), .d(a), .q(t));
    temp_part u_temp (.a(~t), .b(b), .c(1'b1), .d(1'b0), .e(), .y(y), .z(z), .n(), .w(w));
    assign q = t;
endmodule

module user_part (input clk, input [3:0] d, output reg [3:0] q);
    always @(posedge clk) q <= d;
endmodule

module temp_part (input [3:0] a, input b, input c, input d, input e,
                  output [3:0] y, output z, output n, output w);
    assign y = ~a;
    assign z = b & c;
    assign n = b | d;
    assign w = b ^ d;
endmodule
