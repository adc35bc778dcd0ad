# Build options shared by every layer.
option(KELVO_WERROR "Treat compiler warnings as errors" OFF)
set(KELVO_SANITIZE "" CACHE STRING "Sanitizer build: '', 'thread' or 'address' (address includes undefined)")
option(KELVO_FUZZ "Build the libFuzzer targets (clang only)" OFF)
option(KELVO_BENCHMARKS "Build the Google Benchmark programs" ON)

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wno-unused-parameter)
if(KELVO_WERROR)
    add_compile_options(-Werror)
endif()

if(KELVO_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=thread)
elseif(KELVO_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT KELVO_SANITIZE STREQUAL "")
    message(FATAL_ERROR "KELVO_SANITIZE must be '', 'thread' or 'address'")
endif()

# Where the plug-in bundles are laid out, as the host expects them.
set(KELVO_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundles)
