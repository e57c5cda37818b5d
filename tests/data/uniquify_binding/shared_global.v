// Two partitions drive and read the same global signal through a port
// named after it.
module gpart(input en, input d, inout \global.bp.shared , output q);
  assign \global.bp.shared = en ? d : 1'bz;
  assign q = ~\global.bp.shared ;
endmodule

module shared_global(input en1, input en2, input d1, input d2, output q1, output q2);
  wire g;
  gpart u_a(.en(en1), .d(d1), .\global.bp.shared (g), .q(q1));
  gpart u_b(.en(en2), .d(d2), .\global.bp.shared (g), .q(q2));
endmodule
