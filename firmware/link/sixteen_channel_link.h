#pragma once
// Serial link of the trio board's chain of three 16-channel drivers (48 channels).
//
// SendDCData: one dot-correction frame, 48 x 6 bits with the mode line high, then a latch pulse.
// SendGSData: one grayscale frame, 48 x 12 bits with the mode line low, a latch pulse, one extra
//             shift-clock pulse and a blank pulse.
// Highest channel first, most significant bit first, one bit per rising shift-clock edge. Only the
// low 6 (dot correction) or 12 (grayscale) bits of each value go out.
//
// @pre The five lines are outputs and low, as the trio board set-up leaves them.
extern "C" {
void SendDCData(const unsigned char* temp);
void SendGSData(const int* temp);
}
