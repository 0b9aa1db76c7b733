#include "link/sixteen_channel_link.h"

#include "board/trio_pins.h"
#include "platform/delay.h"

using namespace trio_pins;

// The data line changes while the shift clock is still high from the previous bit; the clock's low
// phase is one pin operation plus 6 cycles; the drivers sample on the rising edge.
void SendDCData(const unsigned char* temp) {
  int k, temp1, temp2;
  ModeLine::high();
  k = 287;
  while (k >= 0) {
    temp1 = 1 << (k % 6);
    temp2 = temp[k / 6] & temp1;
    if (temp1 == temp2) {
      DataLine::high();
    } else {
      DataLine::low();
    }
    ShiftClockLine::low();
    __delay_cycles(6);
    ShiftClockLine::high();
    k--;
  }
  ShiftClockLine::low();
  LatchLine::high();
  __delay_cycles(6);
  LatchLine::low();
  __delay_cycles(15);
}

void SendGSData(const int* temp) {
  int k, temp1, temp2;
  ModeLine::low();
  k = 575;
  while (k >= 0) {
    temp1 = 1 << (k % 12);
    temp2 = temp[k / 12] & temp1;
    if (temp1 == temp2) {
      DataLine::high();
    } else {
      DataLine::low();
    }
    ShiftClockLine::low();
    __delay_cycles(6);
    ShiftClockLine::high();
    k--;
  }
  ShiftClockLine::low();
  LatchLine::high();
  __delay_cycles(6);
  LatchLine::low();
  __delay_cycles(15);
  // The extra pulse shifts bit 0 of channel 0 in once more; the blank pulse's falling edge starts a
  // fresh PWM cycle with the new values.
  ShiftClockLine::high();
  __delay_cycles(6);
  ShiftClockLine::low();
  BlankLine::high();
  __delay_cycles(3);
  BlankLine::low();
}
