// polyga: approximates the outline of a shape in a picture by a polygon.
#include "polyga.h"

int main(int argc, char** argv) { return run_Polyga(argc, argv); }
