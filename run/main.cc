// NoltINTV keeps a collection of Intellivision cartridge images in order.

#include "platform/file_services.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  PrepareProcess();
  return RunNoltIntv(CommandLineArguments(argc, argv));
}
