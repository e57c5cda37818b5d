// Top with one parameterised child partition and an LPM_HINT on it.
module good (input [3:0] a, output [3:0] y);
    child #(.W(4), .MODE("slow"), .LPM_HINT("WIDTH=8, MODE=fast")) u_c (.a(a), .y(y));
endmodule

module child #(parameter W = 8, parameter MODE = "fast", parameter LPM_HINT = "UNUSED")
             (input [W-1:0] a, output [W-1:0] y);
    assign y = (MODE == "slow") ? ~a : a;
endmodule
