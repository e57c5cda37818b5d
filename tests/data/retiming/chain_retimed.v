// The chain with the one pipeline stage the recommendations add in front
// of r2: that stage has no reset.
module chain (
    input clk,
    input rst,
    input [1:0] d,
    output [1:0] q
);
    reg [1:0] r1, r2, p;
    always @(posedge clk) p <= r1;
    always @(posedge clk or posedge rst)
        if (rst) begin
            r1 <= 2'b00;
            r2 <= 2'b00;
        end else begin
            r1 <= d;
            r2 <= p;
        end
    assign q = ~r2;
endmodule
