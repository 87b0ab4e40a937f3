#!/usr/bin/env bash
# Runs a sanitizer-built program with Mesa's software GL driver preloaded.
#
#   keep_gl_driver.sh PROGRAM [ARGUMENT...]
#
# SDL_Quit, which the program runs at exit, unloads libGL and with it the
# driver, before LeakSanitizer looks for leaks; the memory the driver's
# globals held then shows as leaks from an unknown module. Preloaded, the
# driver stays mapped to the end and that memory stays reachable. The address
# sanitizer's runtime has to come first among the preloaded libraries, so it
# is taken from the program's own dependencies. Without the driver or the
# runtime the program runs as it is.
set -euo pipefail
program=$1
shift
runtime=$(ldd "$program" | awk '/libasan\.so/ { print $3; exit }')
driver=
for candidate in /usr/lib/*/dri/swrast_dri.so /usr/lib64/dri/swrast_dri.so /usr/lib/dri/swrast_dri.so; do
  if [ -f "$candidate" ]; then
    driver=$candidate
    break
  fi
done
if [ -n "$runtime" ] && [ -n "$driver" ]; then
  export LD_PRELOAD="$runtime $driver${LD_PRELOAD:+ $LD_PRELOAD}"
fi
exec "$program" "$@"
