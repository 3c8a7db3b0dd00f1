# The key tests check WordCrc against zlib's crc32, an independent implementation.
find_package(ZLIB REQUIRED)
qor_test_target(qor_uhilf_test ${CMAKE_CURRENT_LIST_DIR}/uhilf_test.cpp)
target_link_libraries(${qor_uhilf_test} PRIVATE ZLIB::ZLIB)
