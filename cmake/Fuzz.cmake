# libFuzzer builds need clang. Debian 12's libstdc++ hides std::expected from
# clang because clang does not advertise C++20 concepts in full; clang 16
# implements what <expected> needs, so the feature macro is raised for it.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "FOLIVANT_FUZZ needs clang (CXX=clang++-16)")
endif()
add_compile_options(-U__cpp_concepts -D__cpp_concepts=202002L
                    -fsanitize=address,undefined,fuzzer-no-link -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
