// An IP child whose ports are used, tied to a constant whole, tied both
// ways, or left open.
module ties (input [3:0] a, output [3:0] y);
    child u_c (.a(a), .hi(2'b11), .lo(1'b0), .mixed(2'b01), .open_in(), .y(y), .open_out());
endmodule

module child (input [3:0] a, input [1:0] hi, input lo, input [1:0] mixed, input open_in,
              output [3:0] y, output open_out);
    assign y = a ^ {hi, lo, mixed[0]} ^ {3'b0, open_in};
    assign open_out = mixed[1];
endmodule
