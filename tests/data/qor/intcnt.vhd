library ieee; use ieee.std_logic_1164.all; use ieee.numeric_std.all;
entity top is port(clk, rst, en : in std_logic; a, b : in std_logic_vector(7 downto 0);
                   tick : out std_logic; cnt_o : out std_logic_vector(6 downto 0); sum : out std_logic_vector(9 downto 0); lt : out std_logic); end entity;
architecture rtl of top is
  signal cnt : integer range 0 to 99;
begin
  process(clk) begin
    if rising_edge(clk) then
      if rst = '1' then cnt <= 0;
      elsif en = '1' then
        if cnt = 99 then cnt <= 0; else cnt <= cnt + 1; end if;
      end if;
    end if;
  end process;
  tick <= '1' when cnt = 99 else '0';
  cnt_o <= std_logic_vector(to_unsigned(cnt, 7));
  sum <= std_logic_vector(resize(signed(a), 10) + resize(signed(b), 10) + to_signed(to_integer(unsigned(a(3 downto 0))), 10));
  lt <= '1' when signed(a) < signed(b) else '0';
end architecture;
