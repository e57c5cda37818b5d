// The integer square root of a 64-bit number, one result bit per step
// (restoring, as a textbook writes it): r*r <= x < (r+1)*(r+1).
module top (input [63:0] x, output reg [31:0] r);
    reg [65:0] rem;
    reg [65:0] trial;
    integer i;
    always @* begin
        rem = 0;
        r = 0;
        for (i = 31; i >= 0; i = i - 1) begin
            rem = {rem[63:0], x[2*i+1 -: 2]};
            trial = {r, 2'b01};
            if (rem >= trial) begin
                rem = rem - trial;
                r = {r[30:0], 1'b1};
            end else begin
                r = {r[30:0], 1'b0};
            end
        end
    end
endmodule
