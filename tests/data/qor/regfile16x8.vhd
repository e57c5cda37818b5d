library ieee; use ieee.std_logic_1164.all; use ieee.numeric_std.all;
entity top is port(clk, we : in std_logic; wa, ra, rb : in std_logic_vector(3 downto 0); wd : in std_logic_vector(7 downto 0);
  qa, qb : out std_logic_vector(7 downto 0)); end entity;
architecture rtl of top is
  type mem_t is array (0 to 15) of std_logic_vector(7 downto 0);
  signal mem : mem_t;
begin
  process(clk) begin
    if rising_edge(clk) then if we = '1' then mem(to_integer(unsigned(wa))) <= wd; end if; end if;
  end process;
  qa <= mem(to_integer(unsigned(ra)));
  qb <= mem(to_integer(unsigned(rb)));
end architecture;
