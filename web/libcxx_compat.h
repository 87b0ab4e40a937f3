// What the C++ library of Debian's Emscripten (libc++ of LLVM 13) lacks of
// C++20 and the program uses: std::bit_cast. The web build includes this
// ahead of every C++ file; with a library that has it, it adds nothing.
#pragma once

#ifdef __cplusplus
#include <version>

#if !defined(__cpp_lib_bit_cast)
#include <bit>
#include <type_traits>

namespace std {

template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
           is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}

}  // namespace std
#endif
#endif
