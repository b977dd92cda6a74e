# Import libraries whose DLL is loaded at the first call into it instead of at start-up.
#
# Every system DLL a program imports that is not a known DLL (those the system always takes from
# its own folder, whatever the search order) is imported this way: the elevated modes run the tray
# program from folders that standard users may have written to, and Explorer loads the deskband
# with a search order that starts in its folder, so a static import of, say, version.dll would be
# loaded from the program's folder before main ever runs. Bound at its first call instead, the
# DLL comes from where the program says: the tray program limits its search to the system folder
# first thing, the deskband through its delay-load hook. Under Wine each of them also brings its
# Unix libraries (TLS, Kerberos) only when used.
#
# Made at configure time from the toolchain's own import library.
#   qmo_delay_load(<name>...)           defines the imported target qmo_delay_<name> for each
#   qmo_delay_import_directory(<target>) fills in the target's delay-import directory after the
#                                       link, which GNU ld leaves empty
set(QMO_DELAY_LOAD_DIR ${CMAKE_CURRENT_LIST_DIR})

function(qmo_delay_load)
  find_program(QMO_DLLTOOL NAMES ${QMO_TRIPLE}-dlltool REQUIRED)
  find_program(QMO_NM NAMES ${QMO_TRIPLE}-nm REQUIRED)
  foreach(name IN LISTS ARGN)
    if(TARGET qmo_delay_${name})
      continue()
    endif()
    find_library(QMO_IMPORT_${name} NAMES ${name} REQUIRED)
    set(out ${CMAKE_BINARY_DIR}/delayload/lib${name}_delay.a)
    execute_process(
      COMMAND bash ${CMAKE_SOURCE_DIR}/tools/make-delay-lib.sh ${QMO_DLLTOOL} ${QMO_NM} ${QMO_IMPORT_${name}} ${out}
      RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "could not make the delay-load library of ${name}")
    endif()
    add_library(qmo_delay_${name} STATIC IMPORTED GLOBAL)
    set_target_properties(qmo_delay_${name} PROPERTIES IMPORTED_LOCATION ${out})
  endforeach()
endfunction()

function(qmo_delay_import_directory target)
  find_program(QMO_NM NAMES ${QMO_TRIPLE}-nm REQUIRED)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  target_sources(${target} PRIVATE ${QMO_DELAY_LOAD_DIR}/DelayImportEnd.c)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/set-delay-import-directory.py ${QMO_NM}
            $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
