module top(input clk, input [3:0] addr, output reg [7:0] q);
  always @(posedge clk)
    case (addr)
      4'h0: q <= 8'h00; 4'h1: q <= 8'h31; 4'h2: q <= 8'h5a; 4'h3: q <= 8'h76;
      4'h4: q <= 8'h7f; 4'h5: q <= 8'h76; 4'h6: q <= 8'h5a; 4'h7: q <= 8'h31;
      4'h8: q <= 8'h00; 4'h9: q <= 8'hcf; 4'ha: q <= 8'ha6; 4'hb: q <= 8'h8a;
      4'hc: q <= 8'h81; 4'hd: q <= 8'h8a; 4'he: q <= 8'ha6; 4'hf: q <= 8'hcf;
    endcase
endmodule
