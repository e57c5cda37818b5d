-- A VHDL top (names without letter case) over the Verilog child "cased".
library ieee;
use ieee.std_logic_1164.all;

entity case_top is
  port (x : in std_logic; y : out std_logic);
end entity;

architecture rtl of case_top is
  component cased is
    port (a : in std_logic; y : out std_logic);
  end component;
begin
  u_c : cased port map (a => x, y => y);
end architecture;
