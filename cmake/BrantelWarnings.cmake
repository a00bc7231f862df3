# Warning and sanitizer flags for our own targets only; third-party headers come in as SYSTEM
# through their imported targets, so their warnings never fail our build.
add_library(brantel_flags INTERFACE)
target_compile_options(brantel_flags INTERFACE -Wall -Wextra -Wpedantic -Wshadow
  # Designated initializers leave the other members at their defaults on purpose.
  -Wno-missing-field-initializers)
# GCC 12 reports false -Wrestrict warnings inside std::string at -O3 (the library's own code).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(brantel_flags INTERFACE -Wno-restrict)
endif()
if(BRANTEL_WERROR)
  target_compile_options(brantel_flags INTERFACE -Werror)
endif()

if(BRANTEL_SANITIZE)
  set(_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${_san})
  add_link_options(${_san})
endif()
