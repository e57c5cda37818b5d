// Top with two child partitions: u_c (a parameterised child) and u_g, whose
// entity "ghost" is defined nowhere. Bits 0-3, 5 and 7 of dout are undriven.
module top (input [3:0] a, output [7:0] dout, output [3:0] y);
    child #(.W(4), .MODE("slow")) u_c (.a(a), .y(y));
    ghost u_g (.a(a));
    assign dout[4] = a[0];
    assign dout[6] = a[1];
endmodule

module child #(parameter W = 8, parameter MODE = "fast") (input [W-1:0] a, output [W-1:0] y);
    assign y = (MODE == "slow") ? ~a : a;
endmodule
