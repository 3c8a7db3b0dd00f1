# qor_add_library(NAME DIR [DEPS...]): a static library of every .cpp in DIR.
function(qor_add_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# qor_add_gtests(DIR LIBS...): one test program per *_test.cpp in DIR, registered with CTest.
# The file name says what a test needs:
#   *_server_test.cpp  talks to the local Firebird server: label "server";
#   *_serial_test.cpp  also stops the server, changes its administrator or acts as other
#                      local users: label "server", and it runs alone (RUN_SERIAL).
# So `ctest -L server` runs exactly the tests that need the server, `ctest -LE server` the rest.
function(qor_add_gtests dir)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${dir})
    string(REPLACE "/" "_" prefix "${rel}")
    set(target ${prefix}_${stem})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${ARGN} qor_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
    set(props TIMEOUT 300)
    if(stem MATCHES "_serial_test$")
      list(APPEND props LABELS server RUN_SERIAL TRUE)
    elseif(stem MATCHES "_server_test$")
      list(APPEND props LABELS server)
      # Server tests of the setup and the catalogue share the server user QOR (one name for
      # the whole server): they take turns.
      if(rel MATCHES "^(app|keywords)$")
        list(APPEND props RESOURCE_LOCK qor_app_user)
      endif()
    endif()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  endforeach()
endfunction()
