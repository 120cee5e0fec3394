# qmllint over the plugin file with the stand-in imports: any error fails; warnings are printed. (Its one
# remaining warning, "Unqualified access" on XMLHttpRequest, is the linter not knowing that QML global.)
execute_process(COMMAND ${QMLLINT} -I ${IMPORTS} ${PLUGIN} OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if("${out}${err}" MATCHES "(^|\n)Error")
  message(FATAL_ERROR "qmllint reports errors in the plugin")
endif()
