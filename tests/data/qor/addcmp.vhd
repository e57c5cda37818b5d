library ieee; use ieee.std_logic_1164.all; use ieee.numeric_std.all;
entity top is port(a, b : in std_logic_vector(7 downto 0); c : in std_logic_vector(3 downto 0);
  s : out std_logic_vector(9 downto 0); lt, ge_u, eq : out std_logic); end entity;
architecture rtl of top is
begin
  s <= std_logic_vector(resize(signed(a), 10) + resize(signed(b), 10) + signed(resize(unsigned(c), 10)));
  lt <= '1' when signed(a) < signed(b) else '0';
  ge_u <= '1' when unsigned(a) >= unsigned(b) else '0';
  eq <= '1' when a = b else '0';
end architecture;
