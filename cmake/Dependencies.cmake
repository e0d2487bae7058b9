# Third-party libraries, all from Debian's -dev packages.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PostgreSQL REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(spdlog REQUIRED)
find_package(CURL REQUIRED)
# Boost 1.81 (libboost1.81-dev): header-only use of Asio, Beast and Describe.
find_package(Boost 1.81 REQUIRED)

# Regular expressions over outside text (linear-time matching).
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(LIBJWT REQUIRED IMPORTED_TARGET libjwt)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# FFmpeg's codec library: reference parser for the media tests and benchmarks.
pkg_check_modules(LIBAV REQUIRED IMPORTED_TARGET libavcodec libavutil)
# Our codec libraries: picture conversion and JPEG.
pkg_check_modules(SWSCALE REQUIRED IMPORTED_TARGET libswscale)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)

add_library(dossiva_boost INTERFACE)
target_link_libraries(dossiva_boost INTERFACE Boost::headers Threads::Threads)
target_compile_definitions(dossiva_boost INTERFACE
  BOOST_ASIO_NO_DEPRECATED BOOST_BEAST_USE_STD_STRING_VIEW)
