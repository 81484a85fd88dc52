# Helpers shared by every folder of the tree.

# plorn_add_library(<name> DEPENDS <libs...> [PRIVATE_DEPENDS <libs...>])
# Builds every .cpp below the calling folder into the static library plorn_<name>, except the sources of
# an "Executable" sub-folder, which hold a program's entry point.
# The include root is Runtime/, so headers are included as "Core/Object/Object.h".
function(plorn_add_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    list(FILTER sources EXCLUDE REGEX "/Executable/")
    add_library(plorn_${name} STATIC ${sources})
    target_include_directories(plorn_${name} PUBLIC ${PROJECT_SOURCE_DIR}/Runtime)
    target_link_libraries(plorn_${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
endfunction()

# plorn_add_test_binary(<name> LABEL <label> LIBS <libs...>)
# One GoogleTest binary per library, from every .cpp of Tests/<folder>.
function(plorn_add_test_binary name)
    cmake_parse_arguments(ARG "" "LABEL" "LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock Threads::Threads)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
    gtest_discover_tests(${name} PROPERTIES LABELS ${ARG_LABEL} DISCOVERY_TIMEOUT 60)
endfunction()

# plorn_add_fuzzer(<name> SOURCE <file> LIBS <libs...>)
# With PLORN_LIBFUZZER the target is a libFuzzer binary. Otherwise it is linked with a small driver
# that feeds every file of its seed corpus once, and that replay runs as a test (label "fuzz").
function(plorn_add_fuzzer name)
    cmake_parse_arguments(ARG "" "SOURCE" "LIBS" ${ARGN})
    add_executable(fuzz_${name} ${ARG_SOURCE})
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
    set(corpus ${PROJECT_SOURCE_DIR}/Fuzz/corpus/${name})
    if(PLORN_LIBFUZZER)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    else()
        target_sources(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/Fuzz/ReplayDriver.cpp)
        if(PLORN_BUILD_TESTS)
            add_test(NAME fuzz_replay.${name} COMMAND fuzz_${name} ${corpus})
            set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS fuzz)
        endif()
    endif()
endfunction()
