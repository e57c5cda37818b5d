// The transmitter of uart_tx.v written another way: the bit timer counts
// down from BIT_CLOCKS - 1 and the frame is one 10-bit shift register whose
// emptiness ends it.
module uart_tx #(parameter BIT_CLOCKS = 868) (
    input clk, input rst, input start, input [7:0] data,
    output tx, output busy);
    reg [15:0] left;
    reg [9:0] frame;  // the bits still to send, the one on the line first
    reg [9:0] alive;  // a 1 for each bit still to send
    assign tx = alive[0] ? frame[0] : 1'b1;
    assign busy = alive[0];
    always @(posedge clk)
        if (rst) begin
            alive <= 0;
            frame <= 0;
            left <= 0;
        end else if (!alive[0]) begin
            if (start) begin
                frame <= {1'b1, data, 1'b0};
                alive <= 10'h3ff;
                left <= BIT_CLOCKS - 1;
            end
        end else if (left == 0) begin
            frame <= frame >> 1;
            alive <= alive >> 1;
            left <= BIT_CLOCKS - 1;
        end else
            left <= left - 1;
endmodule
