# Warnings for our own targets only; third-party headers are included as system headers.
function(df_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter
    $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
    # GCC 12 reports std::string concatenation as overlapping copies in optimised
    # builds (a known false positive of that compiler).
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
endfunction()
