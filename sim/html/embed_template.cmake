# cmake -DINPUT=player.html -DOUTPUT=player_template.cpp -P embed_template.cmake
file(READ ${INPUT} content)
string(FIND "${content}" ")player\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string's closing sequence")
endif()
file(WRITE ${OUTPUT}
  "// Generated from player.html by embed_template.cmake.\n"
  "#include \"player_template.h\"\n\n"
  "namespace html {\n\n"
  "const std::string_view kPlayerTemplate = R\"player(${content})player\";\n\n"
  "}  // namespace html\n")
