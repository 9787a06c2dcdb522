# Writes the PNG files of this folder as byte arrays into one C++ source (run at build time).
# -DDIR=<this folder> -DOUT=<the source to write>
set(body "// Made at build time from mview/pictures/*.png.\n#include <cstddef>\n")
foreach(name loading missing)
  file(READ "${DIR}/${name}.png" hex HEX)
  string(LENGTH "${hex}" n)
  math(EXPR bytes "${n} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," arr "${hex}")
  string(APPEND body "extern const unsigned char kLXPicture_${name}[] = {${arr}};\n")
  string(APPEND body "extern const size_t kLXPicture_${name}_size = ${bytes};\n")
endforeach()
file(WRITE "${OUT}.tmp" "${body}")
file(RENAME "${OUT}.tmp" "${OUT}")
