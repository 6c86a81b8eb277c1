# The distribution's hardening for every target: checked buffer functions where the compiler
# knows the sizes (it needs optimisation, so not in Debug builds), a stack protector, and a
# relocation table made read-only after every symbol is bound at start-up.
option(DF_HARDENING "Build with the distribution's hardening flags" ON)
if(DF_HARDENING)
  add_compile_options(-fstack-protector-strong)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
