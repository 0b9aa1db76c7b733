#pragma once
// Collects a running simulator's grayscale frames as the player shows them: screen colours through
// the display curve of the other views.
#include <string>

#include "html/show_page.h"
#include "sim/simulator.h"

namespace html {

class ShowRecorder {
 public:
  // Subscribes to the simulator's frames; keep this object alive as long as the simulator runs.
  explicit ShowRecorder(sim::Simulator& simulator);
  ShowRecorder(const ShowRecorder&) = delete;
  ShowRecorder& operator=(const ShowRecorder&) = delete;

  // The frames so far, with the simulator's effects and its time now as the end of the run.
  Show show(const sim::Simulator& simulator, std::string title) const;

 private:
  Show frames_;
};

}  // namespace html
