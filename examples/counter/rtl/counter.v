// A small counter with a synchronous load and a terminal-count flag.
module counter #(parameter WIDTH = 8) (
    input  wire             clk,
    input  wire             rst_n,
    input  wire             load,
    input  wire [WIDTH-1:0] din,
    output reg  [WIDTH-1:0] count,
    output wire             tc
);
    always @(posedge clk or negedge rst_n)
        if (!rst_n)
            count <= {WIDTH{1'b0}};
        else if (load)
            count <= din;
        else
            count <= count + 1'b1;

    assign tc = &count;
endmodule
