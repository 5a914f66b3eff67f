# Compiler settings shared by every target of ours. The numeric model needs
# exact IEEE rounding, so floating-point contraction and fast-math stay off.
function(framecalc_target_options target)
    if(MSVC)
        target_compile_options(${target} PRIVATE /W4 /WX /utf-8 /fp:precise)
    else()
        target_compile_options(${target} PRIVATE
            -Wall -Wextra -Wpedantic -Werror
            -ffp-contract=off -fno-fast-math)
    endif()
endfunction()
