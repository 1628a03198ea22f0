// wyrm-tool: inspection and maintenance commands for the game's data and
// assets. See tool.h for adding a command.
#include <iostream>
#include <string_view>
#include <vector>

#include "apps/wyrm-tool/tool.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  wyrm::tool::Io io{std::cout, std::cerr};
  int code = wyrm::tool::Run(args, io);
  std::cout.flush();
  return code;
}
