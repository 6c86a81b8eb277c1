# Warnings for our own targets only; third-party headers are included as system headers.
function(df_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow=local -Wno-unused-parameter)
endfunction()
