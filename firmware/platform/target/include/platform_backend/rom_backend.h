/*
 * Wraps three ROM routines as inline functions; each call looks its routine up through the ROM's
 * pointer word and table, and drops the returned word.
 */
#pragma once
// Target ROM calls: read the pointer word, then the entry, and call it (standard call convention).
#include <cstdint>

namespace rom::detail {
template <typename Function>
[[gnu::always_inline]] inline Function entry(std::uintptr_t pointer_word, unsigned index) {
  const auto* table = *reinterpret_cast<const std::uintptr_t* const volatile*>(pointer_word);
  // Function must match the routine's real signature, as the cast checks nothing. Index 12 takes
  // the word 48 bytes into the table.
  return reinterpret_cast<Function>(table[index]);
}
}  // namespace rom::detail

[[gnu::always_inline]] inline void ROM_preludeCall() {
  rom::detail::entry<std::uint32_t (*)()>(rom::kPreludeTablePointer, rom::kPreludeCallEntry)();
}

[[gnu::always_inline]] inline void CS_configureSignal(std::uint32_t signal, std::uint32_t source,
                                                      std::uint32_t divider) {
  // The board model takes the divider's top bits as a power of two: 0x1000'0000 halves the source.
  rom::detail::entry<std::uint32_t (*)(std::uint32_t, std::uint32_t, std::uint32_t)>(
      rom::kClockSystemTablePointer, rom::kConfigureSignalEntry)(signal, source, divider);
}

[[gnu::always_inline]] inline void CS_setDcoTarget(std::uint32_t hertz) {
  rom::detail::entry<std::uint32_t (*)(std::uint32_t)>(rom::kClockSystemTablePointer,
                                                       rom::kSetDcoTargetEntry)(hertz);
}
