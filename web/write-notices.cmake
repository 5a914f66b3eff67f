# Writes the widget folder's THIRD-PARTY-NOTICES.txt: the notices of what
# the module and its runtime compile in, from the Debian packages' copyright
# files. Boost's file lists every source file of Boost (megabytes); its
# licence is one text, which is taken from the file's closing paragraph.
#   cmake -DOUT=FILE -DBOOST=COPYRIGHT -DOTHERS="NAME=COPYRIGHT|..." -P write-notices.cmake
set(text "The framecalc price widget (framecalc-engine.wasm, framecalc-quotes.wasm, their\n")
string(APPEND text ".mjs and the files beside them) is framecalc's own work under the MIT licence\n")
string(APPEND text "(see LICENSE in framecalc's sources), with the following compiled in.\n")

file(READ "${BOOST}" boost)
string(FIND "${boost}" "\nLicense: BSL-1.0\n Boost Software License" at REVERSE)
if(at LESS 0)
    message(FATAL_ERROR "${BOOST}: no Boost Software License text")
endif()
string(SUBSTRING "${boost}" ${at} -1 licence)
string(FIND "${licence}" "\n\n" end)
if(end GREATER 0)
    string(SUBSTRING "${licence}" 0 ${end} licence)
endif()
string(APPEND text "\n==== Boost (headers) ====\n\nFrom ${BOOST}:\nCopyright: Boost project contributors\n${licence}\n")

string(REPLACE "|" ";" others "${OTHERS}")
foreach(entry IN LISTS others)
    string(REGEX REPLACE "=.*" "" name "${entry}")
    string(REGEX REPLACE "^[^=]*=" "" path "${entry}")
    file(READ "${path}" copyright)
    string(APPEND text "\n==== ${name} ====\n\nFrom ${path}:\n\n${copyright}")
endforeach()
file(WRITE "${OUT}" "${text}")
