-- A counter with a generic width and step, and a small state machine that
-- watches it; the top keeps declared case in its port names.
library ieee;
use ieee.std_logic_1164.all;
use ieee.numeric_std.all;

entity counter is
  generic (WIDTH : integer := 4; STEP : natural := 1);
  port (clk, rst, en : in std_logic;
        q : out std_logic_vector(WIDTH - 1 downto 0));
end entity;

architecture rtl of counter is
  signal r : unsigned(WIDTH - 1 downto 0);
begin
  process (clk)
  begin
    if rising_edge(clk) then
      if rst = '1' then
        r <= (others => '0');
      elsif en = '1' then
        r <= r + STEP;
      end if;
    end if;
  end process;
  q <= std_logic_vector(r);
end architecture;

library ieee;
use ieee.std_logic_1164.all;

entity Counter_Fsm is
  generic (WIDTH : integer := 4);
  port (Clk, Rst, Go : in std_logic;
        Count : out std_logic_vector(WIDTH - 1 downto 0);
        Busy : out std_logic);
end entity;

architecture rtl of Counter_Fsm is
  type state_t is (IDLE, RUN, DONE);
  signal state : state_t;
  signal cnt : std_logic_vector(WIDTH - 1 downto 0);
  signal run_en : std_logic;
begin
  u_cnt : entity work.counter
    generic map (WIDTH => WIDTH, STEP => 1)
    port map (clk => Clk, rst => Rst, en => run_en, q => cnt);

  run_en <= '1' when state = RUN else '0';

  process (Clk)
  begin
    if rising_edge(Clk) then
      if Rst = '1' then
        state <= IDLE;
      else
        case state is
          when IDLE => if Go = '1' then state <= RUN; end if;
          when RUN => if cnt(WIDTH - 1) = '1' then state <= DONE; end if;
          when DONE => if Go = '0' then state <= IDLE; end if;
        end case;
      end if;
    end if;
  end process;

  Count <= cnt;
  Busy <= '1' when state /= IDLE else '0';
end architecture;
