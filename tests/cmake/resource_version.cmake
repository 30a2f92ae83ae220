# cmake -P: the numbers of the Windows version resource for versions of every
# length the project() command accepts.
# With -DINVALID=<version> it only converts that one, which must stop the run.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/WindowsVersionResource.cmake)

if(DEFINED INVALID)
    voltaro_resource_version(${INVALID} numbers)
    return()
endif()

set(failures 0)
foreach(case "1.0.0.4=1, 0, 0, 4" "1.2.3=1, 2, 3, 0" "2.5=2, 5, 0, 0" "7=7, 0, 0, 0" "65535.0.0.65535=65535, 0, 0, 65535")
    string(REPLACE "=" ";" pair "${case}")
    list(GET pair 0 version)
    list(GET pair 1 expected)
    voltaro_resource_version(${version} numbers)
    if(NOT numbers STREQUAL expected)
        message(SEND_ERROR "${version}: got \"${numbers}\", expected \"${expected}\"")
        math(EXPR failures "${failures} + 1")
    endif()
endforeach()
if(failures EQUAL 0)
    message(STATUS "resource version numbers: all cases pass")
endif()
