# voltaro_staged_path(PATH OUT_VAR)
#
# Where an absolute install path really lands when `cmake --install` or a
# packager stages the install under $ENV{DESTDIR}: the same place CMake's own
# file(INSTALL) puts files. On Windows it drops the drive letter before
# prepending DESTDIR ("C:/Voltaro" under "D:/stage" is "D:/stage/Voltaro").
# Included by install(CODE) scripts, which run at install time.
function(voltaro_staged_path path out_var)
    set(result "${path}")
    if(NOT "$ENV{DESTDIR}" STREQUAL "")
        string(REGEX REPLACE "^[A-Za-z]:" "" result "${result}")
        set(result "$ENV{DESTDIR}${result}")
    endif()
    set(${out_var} "${result}" PARENT_SCOPE)
endfunction()
