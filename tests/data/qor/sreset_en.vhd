library ieee; use ieee.std_logic_1164.all; use ieee.numeric_std.all;
entity top is port(clk, rst, en : in std_logic; a, b : in std_logic_vector(7 downto 0);
                   q, r : out std_logic_vector(7 downto 0)); end entity;
architecture rtl of top is
  signal qi, ri : std_logic_vector(7 downto 0);
begin
  process(clk) begin
    if rising_edge(clk) then
      if en = '1' then
        if rst = '1' then qi <= (others => '0'); else qi <= a xor b; end if;
      end if;
      if rst = '1' then ri <= x"5a"; elsif en = '1' then ri <= std_logic_vector(unsigned(ri) + unsigned(a)); end if;
    end if;
  end process;
  q <= qi; r <= ri;
end architecture;
