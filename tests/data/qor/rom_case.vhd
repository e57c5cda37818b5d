library ieee; use ieee.std_logic_1164.all; use ieee.numeric_std.all;
entity top is port(clk : in std_logic; addr : in std_logic_vector(3 downto 0); q : out std_logic_vector(7 downto 0)); end entity;
architecture rtl of top is
  type rom_t is array (0 to 15) of std_logic_vector(7 downto 0);
  constant ROM : rom_t := (x"00", x"31", x"5a", x"76", x"7f", x"76", x"5a", x"31",
                           x"00", x"cf", x"a6", x"8a", x"81", x"8a", x"a6", x"cf");
begin
  process(clk) begin
    if rising_edge(clk) then q <= ROM(to_integer(unsigned(addr))); end if;
  end process;
end architecture;
