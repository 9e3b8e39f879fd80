# Cross-compiles for macOS 11.0 or later on one architecture, chosen with
# -DSPYGLASS_MACOS_ARCH=arm64 or x86_64, through the driver in macos/ (Zig's
# clang, Debian's ld64.lld). scripts/check-macos-build.sh builds both and
# joins them into the universal bundle.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 20.0)  # Darwin 20 is macOS 11
if(NOT SPYGLASS_MACOS_ARCH MATCHES "^(arm64|x86_64)$")
  message(FATAL_ERROR "set SPYGLASS_MACOS_ARCH to arm64 or x86_64")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SPYGLASS_MACOS_ARCH)
set(CMAKE_SYSTEM_PROCESSOR ${SPYGLASS_MACOS_ARCH})
set(CMAKE_C_COMPILER ${CMAKE_CURRENT_LIST_DIR}/macos/${SPYGLASS_MACOS_ARCH}-cc)
set(CMAKE_CXX_COMPILER ${CMAKE_CURRENT_LIST_DIR}/macos/${SPYGLASS_MACOS_ARCH}-c++)
# No SDK here: Zig brings the headers, the driver the libraries.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "" FORCE)
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
