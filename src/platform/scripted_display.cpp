// The scripted backend's side of the flip chain: no screen, a pitch and a
// lock answer the test sets, and new surfaces filled with 0xCD so that a
// test sees which bytes were never written.
#include "platform/flip_chain.h"
#include "platform/scripted.h"

static_assert(scripted_surface_max_pitch == flip_chain_max_pitch);
static_assert(scripted_surface_rows == flip_chain_rows);

int32_t scripted_surface_pitch = 640;
int32_t scripted_lock_reports_pitch = 1;

const uint8_t* scripted_front_pixels() { return flip_chain_front(); }
const uint8_t* scripted_back_pixels() { return flip_chain_back(); }
const PaletteEntry* scripted_palette_entries() { return flip_chain_palette(); }
int32_t scripted_palette_attached() { return flip_chain_palette_attached() ? 1 : 0; }

SurfaceLayout backend_display_layout() {
  return SurfaceLayout{scripted_surface_pitch, scripted_lock_reports_pitch != 0, 0xCD};
}

// Any window will do: tests open the display for a stand-in.
bool backend_display_window_ok(Window* window) { return window != nullptr; }

int32_t backend_display_take_mode(Window* /*window*/, bool /*full_screen*/) { return DD_OK; }
void backend_display_restore_mode(Window* /*window*/) {}
void backend_display_present(const uint8_t* /*pixels*/, int32_t /*pitch*/,
                             const uint32_t* /*colours*/) {}
void backend_display_release() {}
