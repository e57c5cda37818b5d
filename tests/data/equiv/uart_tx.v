// A UART-like transmitter: on start it sends a start bit (0), the eight
// bits of data (least significant first) and a stop bit (1), each held for
// BIT_CLOCKS clock cycles; busy is high from start to the stop bit's end.
module uart_tx #(parameter BIT_CLOCKS = 868) (
    input clk, input rst, input start, input [7:0] data,
    output reg tx, output busy);
    reg [15:0] count;
    reg [3:0] bit_index;
    reg [8:0] shift;
    reg sending;
    assign busy = sending;
    always @(posedge clk) begin
        if (rst) begin
            tx <= 1'b1;
            sending <= 1'b0;
            count <= 0;
            bit_index <= 0;
            shift <= 0;
        end else if (!sending) begin
            if (start) begin
                sending <= 1'b1;
                tx <= 1'b0;
                shift <= {1'b1, data};
                count <= 0;
                bit_index <= 0;
            end
        end else if (count == BIT_CLOCKS - 1) begin
            count <= 0;
            if (bit_index == 9) begin
                sending <= 1'b0;
            end else begin
                tx <= shift[0];
                shift <= shift >> 1;
                bit_index <= bit_index + 1;
            end
        end else begin
            count <= count + 1;
        end
    end
endmodule
