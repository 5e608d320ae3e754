// Single-matrix seeds written by the library itself: every data type, real and complex, and a
// byte matrix whose width needs padding.
#include <string>

#include "daxo_internal.h"
#include "seeds.h"

int main(int argc, char** argv) {
  const std::string folder = seeds::folder(argc, argv);
  setQuiet_DAXO();
  for (int type = DAXO_BYTE; type <= DAXO_DOUBLE; ++type)
    for (int format : {REAL, COMPLEX}) {
      Matrix* m = new_Matrix(2, type == DAXO_BYTE ? 3 : 2, type, format);
      const size_t bytes = size_t{m->rows} * m->cols * dataTypeSize(type) * (1 + format);
      for (size_t i = 0; i < bytes; ++i) m->real_rows[0][i] = static_cast<unsigned char>(i * 37 + 1);
      const std::string path = folder + "/" + dataTypeName(type) + (format == COMPLEX ? "-complex" : "") + ".mat";
      if (write_Matrix(m, path.c_str()) != 1) return 1;
      delete_Matrix(m);
    }
  return 0;
}
