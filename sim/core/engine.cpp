/*
 * Opens a Unicorn engine as a Cortex-M4 in Thumb mode and hands it to the caller to close; if
 * either step fails, it throws std::runtime_error with Unicorn's error text.
 */
#include "sim/engine.h"

#include <unicorn/unicorn.h>

#include <stdexcept>
#include <string>

namespace sim {

uc_struct* open_cortex_m4() {
  uc_engine* uc = nullptr;
  uc_err err = uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc);
  if (err != UC_ERR_OK) throw std::runtime_error(std::string("engine: ") + uc_strerror(err));
  // Must come before anything else touches the engine.
  err = uc_ctl_set_cpu_model(uc, UC_CPU_ARM_CORTEX_M4);
  if (err != UC_ERR_OK) {
    uc_close(uc);
    throw std::runtime_error(std::string("engine: cannot select the Cortex-M4: ") + uc_strerror(err));
  }
  return uc;
}

}  // namespace sim
