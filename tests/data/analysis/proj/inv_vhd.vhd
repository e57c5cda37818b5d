library ieee;
use ieee.std_logic_1164.all;

entity inv_vhd is
  port (a : in std_logic; y : out std_logic);
end entity;

architecture rtl of inv_vhd is
begin
  y <= not a;
end architecture;
