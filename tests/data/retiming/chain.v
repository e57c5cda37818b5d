// A two-stage register chain with an asynchronous reset (the output
// inverted, so that r2 keeps its own name).
module chain (
    input clk,
    input rst,
    input [1:0] d,
    output [1:0] q
);
    reg [1:0] r1, r2;
    always @(posedge clk or posedge rst)
        if (rst) begin
            r1 <= 2'b00;
            r2 <= 2'b00;
        end else begin
            r1 <= d;
            r2 <= r1;
        end
    assign q = ~r2;
endmodule
