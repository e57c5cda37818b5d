library ieee; use ieee.std_logic_1164.all; use ieee.numeric_std.all;
entity top is port(clk, rst, start : in std_logic; cmd : in std_logic_vector(1 downto 0); ack : in std_logic;
  a, b, c : in std_logic_vector(7 downto 0); y : out std_logic_vector(7 downto 0); busy, done : out std_logic); end entity;
architecture rtl of top is
  type state_t is (IDLE, LOADA, LOADB, ADD, WAITS, FIN);
  signal st : state_t;
  signal yr : std_logic_vector(7 downto 0);
  signal br, dr : std_logic;
begin
  process(clk) begin
    if rising_edge(clk) then
      if rst = '1' then st <= IDLE; yr <= (others => '0'); br <= '0'; dr <= '0';
      else
        dr <= '0';
        case st is
          when IDLE => if start = '1' then br <= '1';
                         if cmd = "00" then st <= LOADA; elsif cmd = "01" then st <= LOADB; else st <= ADD; end if;
                       end if;
          when LOADA => yr <= a; st <= WAITS;
          when LOADB => yr <= b; st <= WAITS;
          when ADD => yr <= a xor c; st <= WAITS;
          when WAITS => if ack = '1' then st <= FIN; end if;
          when FIN => br <= '0'; dr <= '1'; st <= IDLE;
        end case;
      end if;
    end if;
  end process;
  y <= yr; busy <= br; done <= dr;
end architecture;
