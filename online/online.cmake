# Libraries of the online services: libcurl (HTTPS), libarchive (release
# packages), libsecret (the login token) and rcheevos (achievements).
find_package(PkgConfig REQUIRED)
pkg_check_modules(ONLINE_PC REQUIRED IMPORTED_TARGET libcurl libarchive libsecret-1)
find_path(RCHEEVOS_INCLUDE rcheevos/rc_runtime.h REQUIRED)
find_library(RCHEEVOS_LIB NAMES rcheevoslib.a rcheevos REQUIRED)
add_library(online_deps INTERFACE)
target_include_directories(online_deps INTERFACE ${RCHEEVOS_INCLUDE})
target_link_libraries(online_deps INTERFACE PkgConfig::ONLINE_PC ${RCHEEVOS_LIB})
