library ieee; use ieee.std_logic_1164.all; use ieee.numeric_std.all;
entity top is port(a : in std_logic_vector(39 downto 0); s : in std_logic; op : in std_logic_vector(1 downto 0);
  y : out std_logic_vector(39 downto 0); e : out std_logic); end entity;
architecture rtl of top is
begin
  process(a, s, op) begin
    case op is
      when "00" => y <= a xor x"F0F0F0F0F1";
      when "01" => if s = '1' then y <= a; else y <= not a; end if;
      when others => y <= x"0000000001";
    end case;
  end process;
  e <= '1' when a = x"123456789A" else '0';
end architecture;
