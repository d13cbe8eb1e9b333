# Turns a binary file into a C++ source defining an array and its size:
#   cmake -DIN=file -DOUT=file.cpp -DNAME=SYMBOL -P embed.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" len)
math(EXPR size "${len} / 2")
# Sixteen bytes a line.
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" body "${body}")
file(WRITE "${OUT}.tmp"
  "// Generated from ${IN}; do not edit.\n#include <cstddef>\n"
  "extern const unsigned char ${NAME}[] = {\n${body}\n};\n"
  "extern const std::size_t ${NAME}_SIZE = ${size};\n")
file(RENAME "${OUT}.tmp" "${OUT}")
