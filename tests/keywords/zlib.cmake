# The key tests check WordCrc against zlib's crc32, an independent implementation.
find_package(ZLIB REQUIRED)
# The test targets are made after this file is read, hence the deferred call.
cmake_language(DEFER CALL target_link_libraries keywords_uhilf_test PRIVATE ZLIB::ZLIB)
