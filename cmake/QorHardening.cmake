# The program runs as root and reads what remote servers send: every build is hardened with
# the flags Debian's dpkg-buildflags gives for hardening=+all (stack protector, format checks,
# _FORTIFY_SOURCE, -z relro -z now), control-flow protection on x86, and PIE. The flags that
# choose optimisation, debug information or source paths stay the build type's. A sanitizer
# build leaves _FORTIFY_SOURCE out: its checked functions hide calls from the sanitizers.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

function(qor_dpkg_buildflags out flag)
  set(${out} "" PARENT_SCOPE)
  find_program(QOR_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT QOR_DPKG_BUILDFLAGS)
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                          ${QOR_DPKG_BUILDFLAGS} --get ${flag}
                  OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    return()
  endif()
  separate_arguments(items UNIX_COMMAND "${value}")
  list(FILTER items EXCLUDE REGEX "^-(g.*|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*|Wdate-time)$")
  set(${out} ${items} PARENT_SCOPE)
endfunction()

qor_dpkg_buildflags(qor_hard_cpp CPPFLAGS)
qor_dpkg_buildflags(qor_hard_cxx CXXFLAGS)
qor_dpkg_buildflags(qor_hard_ld LDFLAGS)
# Without dpkg-buildflags: the same set as Debian 12 gives it.
if(NOT qor_hard_cxx)
  set(qor_hard_cpp -D_FORTIFY_SOURCE=2)
  set(qor_hard_cxx -fstack-protector-strong -Wformat -Werror=format-security)
  set(qor_hard_ld -Wl,-z,relro -Wl,-z,now)
endif()
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|i.86" AND NOT "-fcf-protection" IN_LIST qor_hard_cxx)
  list(APPEND qor_hard_cxx -fcf-protection)
endif()

foreach(item IN LISTS qor_hard_cpp)
  if(item MATCHES "^-D_FORTIFY_SOURCE")
    if(NOT QOR_SANITIZE)
      # Fortified functions need optimisation; a Debug build would only warn about it.
      add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:${item}>)
    endif()
  else()
    add_compile_options(${item})
  endif()
endforeach()
add_compile_options(${qor_hard_cxx})
add_link_options(${qor_hard_ld})
