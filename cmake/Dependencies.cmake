# Every third-party library the library links, through pkg-config.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(FV_ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(FV_CRYPTO REQUIRED IMPORTED_TARGET libcrypto>=3.0)
pkg_check_modules(FV_FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FV_HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz harfbuzz-subset)
pkg_check_modules(FV_PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(FV_JPEG REQUIRED IMPORTED_TARGET libjpeg)
pkg_check_modules(FV_CAIRO REQUIRED IMPORTED_TARGET cairo)
# Unicode case mappings for text search.
pkg_check_modules(FV_ICU REQUIRED IMPORTED_TARGET icu-uc)

add_library(folivant_deps INTERFACE)
target_link_libraries(folivant_deps INTERFACE
  PkgConfig::FV_ZLIB PkgConfig::FV_CRYPTO PkgConfig::FV_FREETYPE PkgConfig::FV_HARFBUZZ
  PkgConfig::FV_PNG PkgConfig::FV_JPEG PkgConfig::FV_CAIRO PkgConfig::FV_ICU Threads::Threads)
add_library(folivant::deps ALIAS folivant_deps)
