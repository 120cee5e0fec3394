# Run as a script: writes OUTPUT, a C++ file defining velvane::${SYMBOL} as a string_view over the exact
# bytes of INPUT. Bytes, not a raw string literal, so any text survives unchanged.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('[^']*',){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.new"
  "// Generated from ${INPUT} at build time. Do not edit.\n"
  "#include \"${HEADER}\"\n\n"
  "namespace velvane {\nnamespace {\nconstexpr char BYTES[${size} + 1] = {\n    ${bytes}'\\0'};\n}\n"
  "const std::string_view ${SYMBOL}{BYTES, ${size}};\n} // namespace velvane\n")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
