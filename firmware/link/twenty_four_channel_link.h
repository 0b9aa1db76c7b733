#pragma once
// Serial links of the boards with 24-channel drivers (data P6.4, shift clock P6.5, latch P5.5,
// blank P5.4). Each call shifts one whole grayscale frame, highest channel first and most
// significant bit first, one bit per rising shift-clock edge, then latches it. Only the low 12 bits
// of each value go out; nothing is clamped. The buffer is only read.
//
// SendData: duo-effects, two chained drivers, 48 values, 576 bits. Afterwards the shift clock is
//           driven low, and the blank line is high from just before the latch pulse until 3 cycles
//           after it. Leaves shift clock, latch and blank low.
//           @pre The four lines are outputs and the latch line is low (duo board set-up).
// sentdata: single-breath, one driver, 24 values, 288 bits. The shift clock is left high and the
//           blank line is never touched.
//           @pre Data, shift clock and latch are outputs; the blank line is driven low (single
//           board set-up).
// Either way the data line ends at bit 0 of element 0, and a frame has exactly one rising
// shift-clock edge per bit, whatever level the clock had before the call.
extern "C" {
void SendData(const int* temp);
void sentdata(const int* temp);
}
