-- A VHDL top with a Verilog child declared as a component.
library ieee;
use ieee.std_logic_1164.all;

entity vhdl_top_vchild is
  generic (N : integer := 3);
  port (a, b : in std_logic_vector(N - 1 downto 0);
        s : out std_logic_vector(N - 1 downto 0);
        p : out std_logic);
end entity;

architecture rtl of vhdl_top_vchild is
  component vadder is
    generic (W : integer := 2);
    port (a, b : in std_logic_vector(W - 1 downto 0); s : out std_logic_vector(W - 1 downto 0));
  end component;
  signal sum : std_logic_vector(N - 1 downto 0);
begin
  u_add : vadder generic map (W => N) port map (a => a, b => b, s => sum);
  s <= sum;
  p <= sum(0) xor sum(N - 1);
end architecture;
