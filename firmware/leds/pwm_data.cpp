/*
 * Defines the buffer whose zero start makes breath_fresh's first ramp level 1.
 */
#include "leds/pwm_data.h"

int PWMdata[kPwmChannelCount];
