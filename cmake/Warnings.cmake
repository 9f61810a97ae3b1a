function(folivant_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # g++ 12 at -O3 reports std::string and std::vector internals inlined into
  # our code as overlapping or overflowing copies (false positives fixed in
  # later releases); -O2 builds keep both warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE
      $<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CXX>>:-Wno-restrict -Wno-stringop-overflow>)
  endif()
  if(FOLIVANT_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
