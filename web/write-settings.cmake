# Writes the settings the build carries as settings.json beside the page,
# with the Node program: what a shop replaces with its own.
#   cmake -DNODE=node -DQUOTE=framecalc-quote.mjs -DOUT=settings.json -P write-settings.cmake
execute_process(COMMAND "${NODE}" "${QUOTE}" --settings OUTPUT_FILE "${OUT}.new"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE "${OUT}.new")
    message(FATAL_ERROR "${QUOTE} --settings failed: ${status}")
endif()
file(RENAME "${OUT}.new" "${OUT}")
