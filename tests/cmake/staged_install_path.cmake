# cmake -P: where install-time code finds the installed program, with and
# without a staging folder, with and without a drive letter.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/StagedInstallPath.cmake)

set(failures 0)
function(expect destdir path expected)
    set(ENV{DESTDIR} "${destdir}")
    voltaro_staged_path("${path}" staged)
    if(NOT staged STREQUAL expected)
        message(SEND_ERROR "DESTDIR \"${destdir}\", ${path}: got \"${staged}\", expected \"${expected}\"")
    endif()
endfunction()
expect("" "C:/Voltaro/voltaro.exe" "C:/Voltaro/voltaro.exe")
expect("D:/stage" "C:/Voltaro/voltaro.exe" "D:/stage/Voltaro/voltaro.exe")
expect("/tmp/stage" "/usr/lib/voltaro/voltaro" "/tmp/stage/usr/lib/voltaro/voltaro")
expect("" "/usr/lib/voltaro/voltaro" "/usr/lib/voltaro/voltaro")
