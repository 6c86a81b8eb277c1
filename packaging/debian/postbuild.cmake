# Run by CPack once the packages are made (CPACK_POST_BUILD_SCRIPTS).
foreach(file IN LISTS CPACK_PACKAGE_FILES)
  if(file MATCHES "\\.ddeb$")
    execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/dbgsym-fixup.sh" "${file}"
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "the debugging-symbols package ${file} could not be put right")
    endif()
  endif()
endforeach()
