module top(input clk, input rst, input wr, input rd, input [7:0] din, output [7:0] dout, output full, output empty);
  reg [7:0] mem [0:15];
  reg [4:0] wp, rp;
  assign full = (wp[3:0] == rp[3:0]) && (wp[4] != rp[4]);
  assign empty = wp == rp;
  always @(posedge clk) begin
    if (rst) begin wp <= 0; rp <= 0; end
    else begin
      if (wr && !full) begin mem[wp[3:0]] <= din; wp <= wp + 1; end
      if (rd && !empty) rp <= rp + 1;
    end
  end
  assign dout = mem[rp[3:0]];
endmodule
