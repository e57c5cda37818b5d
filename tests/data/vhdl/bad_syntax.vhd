library ieee;
use ieee.std_logic_1164.all;

entity bad_syntax is
  port (a : in std_logic; y : out std_logic);
end entity;

architecture rtl of bad_syntax is
begin
  y <= a and undefined_signal;
end architecture;
