#pragma once
// The one Capstone set-up of the simulator: Cortex-M Thumb code, with each instruction's details
// (operands, registers read and written, groups), for every reader of the image's code.
#include <cstddef>

namespace sim {

class Disassembler {
 public:
  Disassembler();
  ~Disassembler();
  Disassembler(const Disassembler&) = delete;
  Disassembler& operator=(const Disassembler&) = delete;

  // Whether Capstone opened; handle() is for Capstone's calls only then.
  bool ok() const { return ok_; }
  std::size_t handle() const { return handle_; }  // Capstone's csh

 private:
  std::size_t handle_ = 0;
  bool ok_ = false;
};

}  // namespace sim
