// Settings written as attributes: each line below is one case of the
// front end's attribute table.
module leaf(input clk, input d, output reg q);
  (* preserve *) reg r;
  always @(posedge clk) begin r <= d; q <= r; end
endmodule

(* ramstyle = "logic" *)
module attrs(input clk, input [3:0] a, input [3:0] b, output [7:0] p, output q,
             input [3:0] wa, input [3:0] ra, input we, input [7:0] wd, output reg [7:0] rd,
             output k_out, output z_out, output s_out);
  (* preserve *) wire w = a[0] & b[0];
  (* multstyle = "dsp" *) wire [7:0] m = a * b;
  (* multstyle = "fast" *) wire [3:0] n = a + b;
  assign p = m ^ {4'b0, n};
  (* ramstyle = "weird" *) reg [7:0] mem [0:15];
  (* preserve = "maybe" *) reg s;
  (* KEEP = "ON" *) reg k;
  (* brennic_attribute = "-name PRESERVE_REGISTER ON" *) reg z;
  (* brennic_attribute = "-name NO_SUCH_SETTING 3" *) wire u1 = a[1];
  (* brennic_attribute = "-name" *) wire u2 = a[2];
  (* DERIVED_REGISTER = "ON" *) reg dr;
  always @(posedge clk) begin
    if (we) mem[wa] <= wd;
    rd <= mem[ra];
    s <= w ^ u1;
    k <= w ^ u2;
    z <= ~z;
    dr <= z;
  end
  assign k_out = k ^ dr;
  assign z_out = z;
  assign s_out = s;
  leaf u_l(.clk(clk), .d(w), .q(q));
endmodule
