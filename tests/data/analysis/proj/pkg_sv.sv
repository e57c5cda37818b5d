interface bus_if;
  logic v;
endinterface
module sv_top(input logic a, output logic y);
  always_comb y = a;
endmodule
