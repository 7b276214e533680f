# The hardening Debian builds its packages with, for the optimised builds (the sanitizer build
# checks the same faults its own way): stack protector and stack clash protection, checked
# buffer functions, control-flow protection, position-independent executables, and the
# relocations made read-only after loading with every symbol bound at start.
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)

if(NOT KDB_SANITIZE AND NOT KDB_FUZZ AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  add_compile_options(-fstack-protector-strong -fstack-clash-protection -fcf-protection)
  add_compile_definitions(_FORTIFY_SOURCE=2)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
