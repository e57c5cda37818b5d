library ieee; use ieee.std_logic_1164.all; use ieee.numeric_std.all;
entity top is port(op : in std_logic_vector(3 downto 0); a, b : in std_logic_vector(7 downto 0);
  y : out std_logic_vector(7 downto 0)); end entity;
architecture rtl of top is
begin
  process(op, a, b) begin
    case op is
      when "0000" => y <= a and b;
      when "0001" => y <= a or b;
      when "0010" => y <= a xor b;
      when "0011" => y <= not a;
      when "0100" => y <= a(6 downto 0) & '0';
      when "0101" => y <= '0' & a(7 downto 1);
      when "0110" => y <= std_logic_vector(unsigned(a) + unsigned(b));
      when "1001" => y <= b;
      when others => y <= (others => '0');
    end case;
  end process;
end architecture;
