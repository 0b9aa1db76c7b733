#pragma once
// The cycle-cost table of the Cortex-M4 timing model, the one place its figures are written:
// CycleModel charges them to each decoded instruction and BlockClock adds the taken-branch cycle.
// An estimate, not the silicon: zero-wait-state memory, the pipeline refill taken as 1 cycle.
namespace sim::cycle_costs {

// Most instructions: data processing, multiplies and long multiplies, single stores, floating-point
// instructions not listed below, NOP.
inline constexpr unsigned kDefault = 1;

// A single load (LDR, LDRB, LDRH, LDRSB, LDRSH, LDREX...).
inline constexpr unsigned kLoad = 2;
// A single load right behind another single load, which it pipelines with (not after a
// register-offset store, behind which nothing pipelines).
inline constexpr unsigned kPipelinedLoad = 1;
// Added to a load whose address register the instruction before (an ALU one) wrote.
inline constexpr unsigned kAddressAfterAlu = 1;
// A load to PC.
inline constexpr unsigned kLoadToPc = 5;
// LDRD and STRD, never pipelined.
inline constexpr unsigned kDoubleLoadStore = 3;

// LDM, STM, PUSH, POP, VPUSH, VPOP, VLDM, VSTM: this plus one a register...
inline constexpr unsigned kRegisterListBase = 1;
// ...plus this when the list loads PC.
inline constexpr unsigned kListLoadsPc = 1;

// An unconditional branch, a call, BX and any other PC write: 1 plus the pipeline refill.
inline constexpr unsigned kBranch = 2;
// A conditional branch (CBZ and CBNZ too) as it falls through...
inline constexpr unsigned kConditionalBranch = 1;
// ...and what taking it adds, settled from where the next block starts.
inline constexpr unsigned kTaken = 1;
// TBB, TBH.
inline constexpr unsigned kTableBranch = 6;

// SDIV, UDIV: a fixed middle of their 2 to 12 cycles.
inline constexpr unsigned kDivide = 7;
// VDIV, VSQRT.
inline constexpr unsigned kFloatDivide = 14;
// VLDR, VSTR.
inline constexpr unsigned kFloatLoadStore = 2;

}  // namespace sim::cycle_costs
