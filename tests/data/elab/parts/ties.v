// An IP child whose ports are used, tied to a constant whole, tied both
// ways, or (an output) left open.
module ties (input [3:0] a, output [3:0] y);
    child u_c (.a(a), .hi(2'b11), .lo(1'b0), .mixed(2'b01), .y(y), .open_out());
endmodule

module child (input [3:0] a, input [1:0] hi, input lo, input [1:0] mixed, output [3:0] y, output open_out);
    assign y = a ^ {hi, lo, mixed[0]};
    assign open_out = mixed[1];
endmodule
