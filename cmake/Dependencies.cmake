# Every third-party library the library links, through pkg-config.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(FV_ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(FV_CRYPTO REQUIRED IMPORTED_TARGET libcrypto>=3.0)
pkg_check_modules(FV_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FV_HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz harfbuzz-subset)
pkg_check_modules(FV_PNG REQUIRED IMPORTED_TARGET libpng)
# libjpeg and cairo join this list with the first code that calls them.

add_library(folivant_deps INTERFACE)
target_link_libraries(folivant_deps INTERFACE
  PkgConfig::FV_ZLIB PkgConfig::FV_CRYPTO PkgConfig::FV_FREETYPE PkgConfig::FV_HARFBUZZ
  PkgConfig::FV_PNG Threads::Threads)
add_library(folivant::deps ALIAS folivant_deps)
