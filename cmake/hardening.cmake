# Debian's default hardening for the programs and everything linked into
# them: fortified C library calls, stack protection and a read-only
# relocation table bound at start-up (-Wl,-z,relro,-z,now). On in a build
# with optimization (_FORTIFY_SOURCE needs it) and without sanitizers, where
# it would only get in their way; -DMORNBRAKE_HARDEN=OFF leaves it out.
# The benchmarks are built with it too, so that they measure what is shipped.
#
# mb_drop_comment(TARGET) removes the .comment section (the compilers'
# version strings) from a program after it is linked, as Debian's stripping
# does for a package.

set(mb_harden_default ON)
if(MORNBRAKE_SANITIZE OR MORNBRAKE_SANITIZE_THREAD OR MORNBRAKE_FUZZ OR MORNBRAKE_PLATFORM STREQUAL "web")
  set(mb_harden_default OFF)
endif()
option(MORNBRAKE_HARDEN "Build with Debian's default hardening flags" ${mb_harden_default})

if(MORNBRAKE_HARDEN)
  set(mb_optimized "$<NOT:$<CONFIG:Debug>>")
  add_compile_options(
    "$<${mb_optimized}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
    -fstack-protector-strong)
  add_link_options(-Wl,-z,relro,-z,now)
endif()

find_program(MB_OBJCOPY NAMES objcopy)
function(mb_drop_comment target)
  if(MB_OBJCOPY)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${MB_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${target}>
      VERBATIM)
  endif()
endfunction()
