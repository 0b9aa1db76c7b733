#pragma once
// Breathing effects: every frame shows one colour on all 16 LEDs, its levels read from the brightness
// curve. Each call plays one whole breath and returns; nothing is kept between calls.
//
// Single-colour breaths rise from level 0 to the top level and fall back to 0, one frame per level,
// so the first and last frames are dark and the peak goes out twice. Top level 239 (480 frames),
// 249 for blue (500 frames). Channels that are not part of the colour are 0 in every frame.
extern "C" {
void breath_fresh_Red();
void breath_fresh_Green();
void breath_fresh_Blue();
void breath_fresh_Yellow();
void breath_fresh_Pink();
void breath_fresh_Teal();
void breath_fresh_White();

// Blue steady at 4000 while green and then red breathe over it through the whole curve (1,024
// frames), then a pause with the last frame (blue alone) held.
void breath_fresh_BreathingWithCorlorChanging();
}
