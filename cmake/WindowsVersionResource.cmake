# voltaro_resource_version(VERSION OUT_VAR)
#
# The four numbers a Windows version resource wants (FILEVERSION a, b, c, d),
# from a version of one to four parts: missing parts are 0, so "1.2.3" gives
# "1, 2, 3, 0". Each number is a 16-bit word in the resource; a larger one, or a
# part that is no number, stops the configuration rather than wrapping.
function(voltaro_resource_version version out_var)
    string(REPLACE "." ";" parts "${version}")
    list(LENGTH parts count)
    if(count LESS 1 OR count GREATER 4)
        message(FATAL_ERROR "A version resource takes one to four numbers, not \"${version}\"")
    endif()
    while(count LESS 4)
        list(APPEND parts 0)
        math(EXPR count "${count} + 1")
    endwhile()
    foreach(part IN LISTS parts)
        if(NOT part MATCHES "^[0-9]+$" OR part GREATER 65535)
            message(FATAL_ERROR "Each part of a version resource is a number from 0 to 65535, not \"${part}\" "
                                "in \"${version}\"")
        endif()
    endforeach()
    list(JOIN parts ", " numbers)
    set(${out_var} "${numbers}" PARENT_SCOPE)
endfunction()
