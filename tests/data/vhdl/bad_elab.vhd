library ieee;
use ieee.std_logic_1164.all;

-- Analyzes, but an index outside the vector fails its elaboration.
entity bad_elab is
  generic (W : integer := 4);
  port (a : in std_logic_vector(W - 1 downto 0); y : out std_logic);
end entity;

architecture rtl of bad_elab is
begin
  y <= a(W);
end architecture;
