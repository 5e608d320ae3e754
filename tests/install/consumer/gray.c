/* A program that uses the installed library: the gray version of any picture it reads. */
#include <daxo.h>

int main(int argc, char** argv) {
  Image* image = argc == 3 ? read_Image(argv[1], 0) : NULL;
  if (image == NULL) return 1;
  image = DAXOluminance(image);
  return image != NULL && DAXOwriteimage(image, argv[2], 0, 0, PGM, 0) == 1 ? 0 : 1;
}
