library ieee; use ieee.std_logic_1164.all; use ieee.numeric_std.all;
entity top is port(clk, rst, en, load : in std_logic; d : in std_logic_vector(7 downto 0);
  q : out std_logic_vector(7 downto 0); tc : out std_logic); end entity;
architecture rtl of top is
  signal cnt : unsigned(7 downto 0);
begin
  process(clk) begin
    if rising_edge(clk) then
      if rst = '1' then cnt <= (others => '0');
      elsif load = '1' then cnt <= unsigned(d);
      elsif en = '1' then cnt <= cnt + 1;
      end if;
    end if;
  end process;
  q <= std_logic_vector(cnt);
  tc <= '1' when en = '1' and cnt = 255 else '0';
end architecture;
