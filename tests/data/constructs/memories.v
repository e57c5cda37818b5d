// Memories without a write port, with several, and with asynchronous reads.
module rom_case (input [3:0] a, input clk, output reg [7:0] y, output reg [7:0] q);
    always @* begin
        case (a)
            4'd0: y = 8'h3c;  4'd1: y = 8'ha5;  4'd2: y = 8'h0f;  4'd3: y = 8'h81;
            4'd4: y = 8'h42;  4'd5: y = 8'h99;  4'd6: y = 8'h17;  4'd7: y = 8'he0;
            4'd8: y = 8'h5a;  4'd9: y = 8'h66;  4'd10: y = 8'hc3; 4'd11: y = 8'h24;
            default: y = 8'h00;
        endcase
    end
    always @(posedge clk) q <= y;
endmodule

module lut_init (input [3:0] a, input clk, output [7:0] y, output reg [7:0] q);
    reg [7:0] lut [0:15];
    integer n;
    initial for (n = 0; n < 16; n = n + 1) lut[n] = n * n + 7;
    assign y = lut[a];
    always @(posedge clk) q <= lut[~a];
endmodule

module two_writers (
    input clk, input we0, input we1,
    input [2:0] wa0, input [2:0] wa1, input [3:0] wd0, input [3:0] wd1,
    input [2:0] ra, output [3:0] rd
);
    reg [3:0] m [0:7];
    always @(posedge clk) if (we0) m[wa0] <= wd0;
    always @(posedge clk) if (we1) m[wa1] <= wd1;
    assign rd = m[ra];
endmodule

module async_read (
    input clk, input we, input [3:0] wa, input [3:0] ra, input [5:0] wd,
    output [5:0] rd, output reg [5:0] rq
);
    reg [5:0] m [0:15];
    always @(posedge clk) if (we) m[wa] <= wd;
    assign rd = m[ra];
    always @(posedge clk) rq <= m[wa];
endmodule

module init_ram (input clk, input we, input [1:0] wa, input [1:0] ra, input [3:0] wd, output [3:0] rd);
    reg [3:0] r [0:3];
    initial begin
        r[0] = 4'h9; r[1] = 4'h6; r[2] = 4'hc; r[3] = 4'h3;
    end
    always @(posedge clk) if (we) r[wa] <= wd;
    assign rd = r[ra];
endmodule

// Two ports writing halves of a word on their own clocks, each reading
// where it writes.
module dual_port (input c1, input c2, input [1:0] ea, input [1:0] eb, input [2:0] a, input [2:0] b,
                  input [7:0] d, output reg [7:0] qa, output reg [7:0] qb);
    reg [7:0] m [0:7];
    always @(posedge c1) begin
        if (ea[0]) m[a][3:0] <= d[3:0];
        if (ea[1]) m[a][7:4] <= d[7:4];
        qa <= m[a];
    end
    always @(posedge c2) begin
        if (eb[0]) m[b][3:0] <= ~d[3:0];
        if (eb[1]) m[b][7:4] <= ~d[7:4];
        qb <= m[b];
    end
endmodule

module memories (
    input clk, input [3:0] a, input we0, input we1, input [2:0] wa0, input [2:0] wa1,
    input [3:0] wd0, input [3:0] wd1, input [2:0] ra, input [5:0] wd,
    output [7:0] rom_y, output [7:0] rom_q, output [7:0] lut_y, output [7:0] lut_q,
    output [3:0] two_rd, output [5:0] ar_rd, output [5:0] ar_q, output [3:0] init_rd,
    output [7:0] dp_qa, output [7:0] dp_qb
);
    rom_case    u_rom (.a(a), .clk(clk), .y(rom_y), .q(rom_q));
    lut_init    u_lut (.a(a), .clk(clk), .y(lut_y), .q(lut_q));
    two_writers u_two (.clk(clk), .we0(we0), .we1(we1), .wa0(wa0), .wa1(wa1), .wd0(wd0), .wd1(wd1),
                       .ra(ra), .rd(two_rd));
    // Written from "a", whose bits are set before the first clock edge: an
    // undefined write enable would make every word undefined in simulation.
    init_ram    u_ini (.clk(clk), .we(&a[1:0]), .wa(a[3:2]), .ra(ra[1:0]), .wd(a), .rd(init_rd));
    async_read  u_ar  (.clk(clk), .we(we0), .wa(a), .ra({ra, we1}), .wd(wd), .rd(ar_rd), .rq(ar_q));
    dual_port   u_dp  (.c1(clk), .c2(we1), .ea(a[1:0]), .eb({we0, a[3]}), .a(wa0), .b(wa1), .d({wd0, wd1}),
                       .qa(dp_qa), .qb(dp_qb));
endmodule
