# Writes the loader's HEX text (IN) as a C++ string (OUT).
file(READ ${IN} text)
file(WRITE ${OUT} "// Generated from c167flash/loader.asm by embed.cmake.\n"
  "namespace c167flash { extern const char* const kLoaderHex; "
  "const char* const kLoaderHex = R\"HEX(${text})HEX\"; }\n")
