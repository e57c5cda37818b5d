module top(input clk, input rst,
           input [3:0] req, input [95:0] addr, input [127:0] wdata, input [3:0] wr,
           input [2:0] csr_a, input csr_we, input [31:0] csr_d, output reg [31:0] csr_q,
           output reg [23:0] mem_a, output reg [31:0] mem_d, output reg mem_we, output reg [3:0] gnt);
  reg [31:0] csr [0:7];
  reg [1:0] last;
  integer i;
  // round-robin arbiter
  reg [3:0] g;
  always @* begin
    g = 4'd0;
    case (last)
      2'd0: if (req[1]) g = 4'b0010; else if (req[2]) g = 4'b0100; else if (req[3]) g = 4'b1000; else if (req[0]) g = 4'b0001;
      2'd1: if (req[2]) g = 4'b0100; else if (req[3]) g = 4'b1000; else if (req[0]) g = 4'b0001; else if (req[1]) g = 4'b0010;
      2'd2: if (req[3]) g = 4'b1000; else if (req[0]) g = 4'b0001; else if (req[1]) g = 4'b0010; else if (req[2]) g = 4'b0100;
      default: if (req[0]) g = 4'b0001; else if (req[1]) g = 4'b0010; else if (req[2]) g = 4'b0100; else if (req[3]) g = 4'b1000;
    endcase
  end
  always @(posedge clk) begin
    if (rst) begin last <= 0; gnt <= 0; mem_a <= 0; mem_d <= 0; mem_we <= 0; end
    else begin
      gnt <= g;
      case (g)
        4'b0001: begin mem_a <= addr[23:0] + csr[0][23:0]; mem_d <= wdata[31:0]; mem_we <= wr[0]; last <= 0; end
        4'b0010: begin mem_a <= addr[47:24] + csr[1][23:0]; mem_d <= wdata[63:32]; mem_we <= wr[1]; last <= 1; end
        4'b0100: begin mem_a <= addr[71:48] + csr[2][23:0]; mem_d <= wdata[95:64]; mem_we <= wr[2]; last <= 2; end
        4'b1000: begin mem_a <= addr[95:72] + csr[3][23:0]; mem_d <= wdata[127:96]; mem_we <= wr[3]; last <= 3; end
        default: mem_we <= 0;
      endcase
    end
    if (csr_we) csr[csr_a] <= csr_d;
    csr_q <= csr[csr_a];
  end
endmodule
