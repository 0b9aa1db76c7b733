# gdb commands over boardsim's monitor commands: each moves the core and then shows gdb where it
# now is (gdb keeps the registers and memory it read before a monitor command until they are
# flushed). In gdb: source sim/gdb/boardsim.gdb

define sim-refresh
  maintenance flush register-cache
  maintenance flush dcache
  frame
end
document sim-refresh
Forget the registers and memory gdb read before a monitor command moved the core, and show the frame it stands in now.
end

define sim-frame
  monitor frame $arg0
  sim-refresh
end
document sim-frame
sim-frame N: run to the latch of frame N (N frames latched), or go back to it in the history when it has latched already.
end

define sim-effect
  monitor effect $arg0
  sim-refresh
end
document sim-effect
sim-effect NAME: run to the first call of the function NAME from main.
end

define sim-time
  monitor time $arg0
  sim-refresh
end
document sim-time
sim-time S: run to S seconds of simulated time.
end

define sim-reset
  monitor reset
  sim-refresh
end
document sim-reset
Go back to the board at reset; going forward replays the run.
end
