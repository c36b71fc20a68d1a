# orvex2_add_wine_builtin(<Name.dll> SPEC <file.spec> ENTRY <file.c> CORE <static target>
#                         [LIBS <link flags>...])
# Links a Wine built-in with winegcc: the entry file (Windows headers only) is compiled by
# winegcc, the core is a static library of the plain Linux compiler built with
# ORVEX2_WINE_BUILTIN (so the functions Windows code calls use its calling convention); the
# cores are C++, so libstdc++ is linked in. winegcc writes <Name.dll>.so; the built-in is
# copied beside the Windows binaries under the Windows name, where Wine's loader takes a
# non-PE file for a built-in.
function(orvex2_add_wine_builtin dll)
  cmake_parse_arguments(W "" "SPEC;ENTRY;CORE" "LIBS" ${ARGN})
  set(bits_flag -m${ORVEX2_HOST_BITS})
  get_target_property(includes ${W_CORE} INCLUDE_DIRECTORIES)
  set(include_flags "")
  foreach(dir IN LISTS includes)
    list(APPEND include_flags -I${dir})
  endforeach()
  set(linked ${CMAKE_CURRENT_BINARY_DIR}/${dll}.so)
  add_custom_command(OUTPUT ${linked}
    COMMAND ${ORVEX2_WINEGCC} ${bits_flag} -shared -O2 -Wall -Wextra -DORVEX2_WINE_BUILTIN
            ${include_flags} -o ${CMAKE_CURRENT_BINARY_DIR}/${dll}
            ${W_SPEC} ${W_ENTRY} $<TARGET_FILE:${W_CORE}> ${ORVEX2_HOST_LINK_DIRS} ${W_LIBS} -lstdc++
    COMMAND ${CMAKE_COMMAND} -E copy ${linked} ${ORVEX2_WINDOWS_BIN}/${dll}
    DEPENDS ${W_SPEC} ${W_ENTRY} ${W_CORE}
    COMMENT "Linking the Wine built-in ${dll} (${ORVEX2_HOST_BITS} bit)"
    VERBATIM COMMAND_EXPAND_LISTS)
  add_custom_target(${W_CORE}_builtin ALL DEPENDS ${linked})
endfunction()
