module top(input [3:0] sel, input [511:0] d, output reg [31:0] y);
  integer i;
  always @* begin
    y = 32'd0;
    case (sel)
      4'd0: y = d[31:0];     4'd1: y = d[63:32];    4'd2: y = d[95:64];    4'd3: y = d[127:96];
      4'd4: y = d[159:128];  4'd5: y = d[191:160];  4'd6: y = d[223:192];  4'd7: y = d[255:224];
      4'd8: y = d[287:256];  4'd9: y = d[319:288];  4'd10: y = d[351:320]; 4'd11: y = d[383:352];
      4'd12: y = d[415:384]; 4'd13: y = d[447:416]; 4'd14: y = d[479:448]; 4'd15: y = d[511:480];
    endcase
  end
endmodule
