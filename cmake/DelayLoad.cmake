# Import libraries whose DLL is loaded at the first call into it instead of at start-up, for
# system DLLs the resident program needs only now and then (the network and signature checks, the
# screen-reader interface): under Wine each of them also brings its Unix libraries (TLS, Kerberos)
# into the process for good. Made at configure time from the toolchain's own import library.
#   qmo_delay_load(<name>...)   defines the imported target qmo_delay_<name> for each
function(qmo_delay_load)
  find_program(QMO_DLLTOOL NAMES ${QMO_TRIPLE}-dlltool REQUIRED)
  find_program(QMO_NM NAMES ${QMO_TRIPLE}-nm REQUIRED)
  foreach(name IN LISTS ARGN)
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
