#include "control/zirmo.hpp"
#include "support/threads.hpp"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    // One thread unless OMP_NUM_THREADS asks for more.
    zirmo::threads::use_environment();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return zirmo::zirmo_main(args);
}
