/*
 * Defines the shared picture and step counter, both zero at start.
 */
#include "base/frame.h"

alignas(16) uint8_t frame_buffer[frame_bytes];
uint32_t step_counter;
