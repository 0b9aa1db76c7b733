/*
 * Declares, with C linkage, the function that sends the white frame.
 */
#pragma once
extern "C" {
void Ini_White();
}
