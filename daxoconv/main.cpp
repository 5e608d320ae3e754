// daxoconv [options] INPUT OUTPUT, or daxoconv --to FORMAT [options] FILE...
#include "batch.h"
#include "conversion.h"

int main(int argc, char** argv) {
  daxoconv::Options options;
  bool done = false;
  int status = daxoconv::parseArguments(argc, argv, &options, &done);
  if (status != daxoconv::kSuccess || done) return status;
  return options.batch ? daxoconv::runBatch(options) : daxoconv::run(options);
}
