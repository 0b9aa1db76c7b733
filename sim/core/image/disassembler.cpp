/*
 * Opens a Capstone handle for Thumb code of M-class Arm cores, with instruction detail on, and
 * closes it if opening succeeded.
 */
#include "sim/image/disassembler.h"

#include <capstone/capstone.h>

#include <type_traits>

namespace sim {

static_assert(std::is_same_v<csh, std::size_t>);

Disassembler::Disassembler() {
  ok_ = cs_open(CS_ARCH_ARM, static_cast<cs_mode>(CS_MODE_THUMB | CS_MODE_MCLASS), &handle_) == CS_ERR_OK;
  if (ok_) cs_option(handle_, CS_OPT_DETAIL, CS_OPT_ON);
}

Disassembler::~Disassembler() {
  if (ok_) cs_close(&handle_);
}

}  // namespace sim
