// daxoconv [options] INPUT OUTPUT
#include "conversion.h"

int main(int argc, char** argv) {
  daxoconv::Options options;
  bool done = false;
  int status = daxoconv::parseArguments(argc, argv, &options, &done);
  if (status != daxoconv::kSuccess || done) return status;
  return daxoconv::run(options);
}
