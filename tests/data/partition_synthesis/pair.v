// A top with a user child partition (u_acc) whose pins meet the parent in
// several ways: a bus through logic, an inverted bit, a constant, pins of
// the top; its outputs feed top logic, a top register and a top pin. u_idle
// is a hierarchy of the top whose results go nowhere. The top, the child
// partition and the idle hierarchy have parameters.
module pair #(parameter OFFSET = 3)
             (input clk, input rst, input [3:0] a, input [3:0] b, input en, output [3:0] sum, output [3:0] acc,
              output hit);
    wire [3:0] q;
    wire full;
    reg hit_q;
    acc4 #(.LIMIT(4'd14)) u_acc (.clk(clk), .d(a ^ b), .en(~en), .clear(rst), .hold(1'b0), .q(q), .full(full));
    idle #(.W(4)) u_idle (.clk(clk), .x(a), .y(b));
    always @(posedge clk) hit_q <= full & en;
    assign sum = q + b + OFFSET;
    assign acc = q;
    assign hit = hit_q;
endmodule

module acc4 #(parameter LIMIT = 4'd15)
             (input clk, input [3:0] d, input en, input clear, input hold, output reg [3:0] q, output full);
    always @(posedge clk)
        if (clear) q <= 4'd0;
        else if (en & ~hold) q <= q + d;
    assign full = q >= LIMIT;
endmodule

module idle #(parameter W = 8) (input clk, input [W-1:0] x, input [W-1:0] y);
    reg [W-1:0] r;
    always @(posedge clk) r <= x * y;
endmodule
