module top(input clk, input rst, input start, input [1:0] cmd, input ack, input [7:0] a, input [7:0] b, input [7:0] c,
           output reg [7:0] y, output reg busy, output reg done);
  localparam IDLE = 3'd0, LOADA = 3'd1, LOADB = 3'd2, ADD = 3'd3, WAIT = 3'd4, FIN = 3'd5;
  reg [2:0] st;
  always @(posedge clk)
    if (rst) begin st <= IDLE; y <= 8'd0; busy <= 1'b0; done <= 1'b0; end
    else begin
      done <= 1'b0;
      case (st)
        IDLE: if (start) begin busy <= 1'b1; st <= cmd == 2'd0 ? LOADA : cmd == 2'd1 ? LOADB : ADD; end
        LOADA: begin y <= a; st <= WAIT; end
        LOADB: begin y <= b; st <= WAIT; end
        ADD: begin y <= a ^ c; st <= WAIT; end
        WAIT: if (ack) st <= FIN;
        FIN: begin busy <= 1'b0; done <= 1'b1; st <= IDLE; end
        default: st <= IDLE;
      endcase
    end
endmodule
