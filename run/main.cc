// NoltINTV keeps a collection of Intellivision cartridge images in order.

#include <string>
#include <vector>

#include "platform/file_services.h"
#include "run/run_sequence.h"

int main(int argc, char** argv) {
  PrepareProcess();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return RunNoltIntv(args);
}
