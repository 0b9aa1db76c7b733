# cmake -DINPUT=diff_page.html -DOUTPUT=diff_template.cpp -P embed_template.cmake
file(READ ${INPUT} content)
string(FIND "${content}" ")page\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string's closing sequence")
endif()
file(WRITE ${OUTPUT}
  "// Generated from diff_page.html by embed_template.cmake.\n"
  "#include \"diff_template.h\"\n\n"
  "namespace diff {\n\n"
  "const std::string_view kDiffTemplate = R\"page(${content})page\";\n\n"
  "}  // namespace diff\n")
